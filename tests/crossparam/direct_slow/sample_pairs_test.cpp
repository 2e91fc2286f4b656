// The whole command line run on every sample pair, as a user would do it: both checks pass, no
// error line, the base domain written with the refined models is consistent on both models, and
// the map file rebuilds the final result (directly and through kelvarino-cli remap).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/map_export.h"
#include "io/feature_points.h"
#include "io/map_file.h"
#include "mesh/mesh_patch.h"
#include "support/base_domain_check.h"
#include "support/sample_runs.h"

namespace fs = std::filesystem;

namespace {

using sample_runs::SamplePairs;
using sample_runs::CliPath;
using sample_runs::Lines;

// A shell command of the words given, joined by spaces.
std::string Command(std::initializer_list<std::string> words) {
    // Words are joined with single spaces and no quoting, so the shell sees redirections such as
    // ">" and "2>&1" as redirections; for example {"a", "b c"} gives "a b c", which the shell
    // reads as three words.
    std::string cmd;
    for (const std::string& w : words) {
        if (!cmd.empty()) cmd.push_back(' ');
        cmd += w;
    }
    return cmd;
}

// The map puts every vertex where the final result has it (to the file's six decimals).
void ExpectMapRebuildsResult(const fs::path& dir, const fs::path& out) {
    KMeshPatch model1, model2, result;
    ASSERT_TRUE(model1.InputOBJFile((dir / "model1.obj").c_str()));
    ASSERT_TRUE(model2.InputOBJFile((dir / "model2.obj").c_str()));
    ASSERT_TRUE(result.InputOBJFile((out / "result.obj").c_str()));
    std::vector<MapEntry> entries;
    int n1 = 0, f2 = 0;
    std::string why;
    const std::string mapPath = (out / "map.map").string();
    // The header's node and face counts come back in n1 and f2 and must match model 1's nodes and
    // model 2's faces.
    ASSERT_TRUE(ReadMapFile(mapPath, n1, f2, entries, why)) << why;
    EXPECT_EQ(n1, model1.GetNodeCount());
    EXPECT_EQ(f2, model2.GetFaceCount());
    std::unique_ptr<KMeshPatch> rebuilt = MeshFromMap(model1, model2, entries, f2, why);
    ASSERT_NE(rebuilt, nullptr) << why;
    // Model 2's bounding box gives the diagonal, so the tolerance scales with the model's size.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (KMeshNode* n : Items<KMeshNode>(model2.m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    const double diag = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    double worst = 0.0;
    // Rebuilt and result nodes are paired by list position, so MeshFromMap must list nodes in
    // result.obj's order; result must also have at least as many nodes as rebuilt.
    ZolPosition pos = result.m_nodeList.GetHeadPosition();
    for (KMeshNode* n : Items<KMeshNode>(rebuilt->m_nodeList)) {
        const auto* r = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        worst = std::max(worst, std::hypot(n->m_coord[0] - r->m_coord[0], n->m_coord[1] - r->m_coord[1],
                                           n->m_coord[2] - r->m_coord[2]));
    }
    // Relative bound: for a diagonal of 2 the worst node may be off by less than 2e-6, which is
    // within the six-decimal rounding of the written file.
    EXPECT_LT(worst, 1e-6 * diag);
}

class SamplePair : public ::testing::TestWithParam<std::string> {};

TEST_P(SamplePair, RunBuildsConsistentBaseDomain) {
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / GetParam();
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no sample pairs";
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";

    // The process id keeps concurrent runs of the same pair from sharing a directory.
    const fs::path out =
        fs::temp_directory_path() / ("kelvarino_direct_" + GetParam() + "_" + std::to_string(getpid()));
    fs::create_directories(out);
    const std::string cmd =
        Command({cli.string(), "run --method original", (dir / "model1.obj").string(), (dir / "model2.obj").string(),
                 (dir / "model1.fpt").string(), (dir / "model2.fpt").string(), "--base-domain",
                 (out / "bd.txt").string(), "--models", (out / "out.obj").string(), "--out",
                 (out / "result.obj").string(), "--map", (out / "map.map").string(), ">",
                 (out / "console.txt").string(), "2>&1"});
    // std::system returns a wait status: the run must end normally rather than by a signal, and
    // exit with code 0.
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<std::string> console = Lines(out / "console.txt");
    int checked = 0;
    // Every console line is scanned: exactly two lines must be "checked all patch!" and no line
    // may start with "ERROR".
    for (const std::string& l : console) {
        checked += l == "checked all patch!" ? 1 : 0;
        EXPECT_NE(l.rfind("ERROR", 0), 0u) << l;
    }
    EXPECT_EQ(checked, 2);

    KMeshPatch refined[2];
    FeaturePointTable tables[2];
    ASSERT_TRUE(refined[0].InputOBJFile((out / "out.obj").c_str()));
    // The second refined model is written beside the first as "out(2).obj".
    ASSERT_TRUE(refined[1].InputOBJFile((out / "out(2).obj").c_str()));
    for (int m = 0; m < 2; ++m) {
        // Refinement appends nodes, so the feature point numbers still hold in the refined models.
        const std::string fpt = (dir / ("model" + std::to_string(m + 1) + ".fpt")).string();
        ASSERT_TRUE(ReadFeaturePointFile(fpt.c_str(), refined[m], tables[m]));
    }
    KMeshPatch* meshes[2] = {&refined[0], &refined[1]};
    base_domain_check::ModelPaths paths[2];
    std::vector<std::string> problems;
    // The file's paths are resolved against the refined meshes and feature tables of both models;
    // problems met while reading collect in problems.
    ASSERT_TRUE(base_domain_check::ReadBaseDomainFile((out / "bd.txt").c_str(), meshes, tables, paths, problems));
    EXPECT_FALSE(paths[0].paths.empty());
    // Each problem the consistency check reports becomes a separate non-fatal failure, so one run
    // lists them all.
    for (const std::string& p : base_domain_check::CheckBaseDomain(paths[0], paths[1], problems))
        ADD_FAILURE() << p;

    ExpectMapRebuildsResult(dir, out);
    const std::string remap =
        Command({cli.string(), "remap", (dir / "model1.obj").string(), (dir / "model2.obj").string(),
                 (out / "map.map").string(), "--out", (out / "remapped.obj").string(), "> /dev/null 2>&1"});
    // The remap's console output is discarded; only its exit status and its file are checked, and
    // that file must equal result.obj line by line.
    ASSERT_EQ(std::system(remap.c_str()), 0);
    EXPECT_EQ(Lines(out / "remapped.obj"), Lines(out / "result.obj"));
    // The output directory is left in place after any failure so it can be inspected.
    if (!HasFailure()) fs::remove_all(out);
}

// Test names may hold only letters, digits and underscores, so a pair named "pair-01" runs as
// "pair_01".
INSTANTIATE_TEST_SUITE_P(Samples, SamplePair, ::testing::ValuesIn(SamplePairs()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

}  // namespace
