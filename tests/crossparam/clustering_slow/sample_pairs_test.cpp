// The clustering method's command line run on every sample pair, as a user would do it: model 1's
// network is checked, the base domain is transferred, the run ends, no error line, and the base
// domain written with the refined models is consistent on both models.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/base_domain_check.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"
#include "support/sample_runs.h"

namespace fs = std::filesystem;

namespace {

using sample_runs::SamplePairs;
using sample_runs::CliPath;
using sample_runs::Lines;

class SamplePair : public ::testing::TestWithParam<std::string> {};

TEST_P(SamplePair, RunBuildsConsistentBaseDomain) {
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / GetParam();
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no sample pairs";
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";

    const fs::path out =
        fs::temp_directory_path() / ("kelvarino_clustering_" + GetParam() + "_" + std::to_string(getpid()));
    fs::create_directories(out);
    const std::string cmd = cli.string() + " run --method clustering " + (dir / "model1.obj").string() + " " +
                            (dir / "model2.obj").string() + " " + (dir / "model1.fpt").string() + " " +
                            (dir / "model2.fpt").string() + " --base-domain " + (out / "bd.txt").string() +
                            " --models " + (out / "out.obj").string() + " --report " + (out / "r.json").string() +
                            " > " +
                            (out / "console.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<std::string> console = Lines(out / "console.txt");
    int checked = 0, transferred = 0, ended = 0;
    for (const std::string& l : console) {
        checked += l == "checked all patch!" ? 1 : 0;
        transferred += l == "Transfer base domain to second model" ? 1 : 0;
        ended += l.rfind("End of Clustering Cross-Parameterization: ", 0) == 0 ? 1 : 0;
        EXPECT_FALSE(IsErrorLine(l.c_str())) << l;
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(transferred, 1);
    EXPECT_EQ(ended, 1);

    KMeshPatch refined[2];
    FeaturePointTable tables[2];
    ASSERT_TRUE(refined[0].InputOBJFile((out / "out.obj").c_str()));
    ASSERT_TRUE(refined[1].InputOBJFile((out / "out(2).obj").c_str()));
    for (int m = 0; m < 2; ++m) {
        // Refinement appends nodes, so the feature point numbers still hold in the refined models.
        const std::string fpt = (dir / ("model" + std::to_string(m + 1) + ".fpt")).string();
        ASSERT_TRUE(ReadFeaturePointFile(fpt.c_str(), refined[m], tables[m]));
    }
    KMeshPatch* meshes[2] = {&refined[0], &refined[1]};
    base_domain_check::ModelPaths paths[2];
    std::vector<std::string> problems;
    ASSERT_TRUE(base_domain_check::ReadBaseDomainFile((out / "bd.txt").c_str(), meshes, tables, paths, problems));
    EXPECT_FALSE(paths[0].paths.empty());
    // The merge stage may leave quadrilaterals of four feature points.
    const base_domain_check::Quads anyQuad;
    for (const std::string& p : base_domain_check::CheckBaseDomain(paths[0], paths[1], problems, &anyQuad))
        ADD_FAILURE() << p;

    // Every node mapped, and the optimization never makes the map worse.
    std::ifstream report(out / "r.json");
    const std::string json((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"failed_nodes\": 0,"), std::string::npos);
    EXPECT_NE(json.find("\"unmapped_nodes\": 0,"), std::string::npos);
    const size_t b = json.find("\"stretch_before\": "), a = json.find("\"stretch_after\": ");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    EXPECT_LE(std::stod(json.substr(a + 17)), std::stod(json.substr(b + 18)));
    if (!HasFailure()) fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Samples, SamplePair, ::testing::ValuesIn(SamplePairs()), [](const auto& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

}  // namespace
