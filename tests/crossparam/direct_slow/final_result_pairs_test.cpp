// End to end on real pairs: kelvarino-cli runs the direct method, exports the final result and
// the report; the result is read back and checked (every vertex mapped onto model 2's surface,
// nothing undefined, few flipped triangles) and, when the evaluator can run, scored by it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"
#include "support/sample_runs.h"

namespace fs = std::filesystem;

namespace {

using sample_runs::CliPath;
using sample_runs::EvaluatorCommand;
using sample_runs::ReadAll;

// Integer after "key": in the report.
int JsonInt(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::atoi(json.c_str() + at + key.size() + 3);
}

// kelvarino-cli runs the direct method on the pair in dir, with any further options; the exit
// status of the shell.
int RunDirect(const fs::path& cli, const fs::path& dir, const fs::path& result, const fs::path& report,
              const fs::path& console, const std::string& options = "") {
    const std::string cmd = cli.string() + " run --method original " + (dir / "model1.obj").string() + " " +
                            (dir / "model2.obj").string() + " " + (dir / "model1.fpt").string() + " " +
                            (dir / "model2.fpt").string() + " --out " + result.string() + " --report " +
                            report.string() + options + " > " + console.string() + " 2>&1";
    return std::system(cmd.c_str());
}

class FinalResultPair : public ::testing::TestWithParam<std::string> {};

TEST_P(FinalResultPair, EveryVertexLandsOnModel2WithFewFlips) {
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / GetParam();
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no sample pair " << GetParam();
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const fs::path out =
        fs::temp_directory_path() / ("kelvarino_map_" + GetParam() + "_" + std::to_string(getpid()));
    fs::create_directories(out);
    const fs::path result = out / "result.obj", report = out / "report.json";
    const int status = RunDirect(cli, dir, result, report, out / "console.txt");
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadAll(out / "console.txt");
    const std::string console = ReadAll(out / "console.txt");
    EXPECT_NE(console.find("End of Cross-Parameterization"), std::string::npos);
    EXPECT_NE(console.find("Total failed cased number 0\n"), std::string::npos);

    KMeshPatch model1, model2, mapped;
    ASSERT_TRUE(model1.InputOBJFile((dir / "model1.obj").c_str()));
    ASSERT_TRUE(model2.InputOBJFile((dir / "model2.obj").c_str()));
    ASSERT_TRUE(mapped.InputOBJFile(result.c_str()));
    ASSERT_EQ(mapped.GetNodeCount(), model1.GetNodeCount());
    ASSERT_EQ(mapped.GetFaceCount(), model1.GetFaceCount());
    for (KMeshNode* n : Items<KMeshNode>(mapped.m_nodeList))
        for (double c : n->m_coord) ASSERT_TRUE(std::isfinite(c));

    // On the surface up to the six decimals of the file; folded and collapsed triangles together
    // below half a percent of the faces, collapsed ones alone below a thousandth.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (KMeshNode* n : Items<KMeshNode>(model2.m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    const double diag = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                  (hi[2] - lo[2]) * (hi[2] - lo[2]));
    EXPECT_LT(MaxDistanceToSurface(mapped, model2), 1e-5 * diag);
    const FlipCount flips = CountFlippedTriangles(mapped, model2);
    EXPECT_LE(flips.flipped + flips.degenerate, mapped.GetFaceCount() / 200);
    EXPECT_LE(flips.degenerate, mapped.GetFaceCount() / 1000);

    const std::string json = ReadAll(report);
    EXPECT_EQ(JsonInt(json, "failed_nodes"), 0);
    EXPECT_EQ(JsonInt(json, "unmapped_nodes"), 0);
    // The report describes the file as written (single precision, six decimals).
    EXPECT_EQ(JsonInt(json, "flipped_triangles"), flips.flipped);
    EXPECT_EQ(JsonInt(json, "degenerate_triangles"), flips.degenerate);
    EXPECT_EQ(JsonInt(json, "result_vertices"), model1.GetNodeCount());

    if (const std::string evaluator = EvaluatorCommand(); !evaluator.empty()) {
        std::string eval = evaluator + " " + (dir / "model1.obj").string() + " " +
                           (dir / "model2.obj").string() + " " + result.string();
        if (fs::exists(dir / "deform.json")) eval += " --deform " + (dir / "deform.json").string();
        eval += " > " + (out / "evalmap.txt").string() + " 2>&1";
        const int e = std::system(eval.c_str());
        const std::string scores = ReadAll(out / "evalmap.txt");
        EXPECT_TRUE(WIFEXITED(e) && WEXITSTATUS(e) == 0) << scores;
        EXPECT_NE(scores.find("counts match: yes"), std::string::npos) << scores;
        // The evaluator's foldover count is ours.
        const size_t at = scores.find("foldovers");
        ASSERT_NE(at, std::string::npos) << scores;
        EXPECT_EQ(std::atoi(scores.c_str() + scores.find_first_of("0123456789", at)), flips.flipped)
            << scores;
        std::printf("%s", scores.c_str());
    }
    if (!HasFailure()) fs::remove_all(out);
}

// gt-homer's model 2 is model 1 twisted about its height: the shortest paths of model 2 leave
// feature point 14 in a fan turned against model 1's and wind around the leg, and the map must
// turn a strip of the leg over. Laying that part of the base domain out again mends it: no more
// folds than the exact map itself has on the re-tessellated model 2 (6). Without the start from
// the feature-point warp, which would take its place here.
TEST(TwistedBaseDomain, GtHomerFoldsNoMoreThanItsExactMap) {
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / "gt-homer";
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no sample pair gt-homer";
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const fs::path out = fs::temp_directory_path() / ("kelvarino_twist_" + std::to_string(getpid()));
    fs::create_directories(out);
    const fs::path result = out / "result.obj", report = out / "report.json";
    const int status = RunDirect(cli, dir, result, report, out / "console.txt", " --warp-start off");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(out / "console.txt");
    const std::string json = ReadAll(report);
    EXPECT_NE(json.find("\"relaid_discs\": 1, \"warp_start\": \"off\""), std::string::npos) << json;
    EXPECT_GT(JsonInt(json, "foldovers_before"), 6) << json;
    EXPECT_LE(JsonInt(json, "foldovers_after"), 6) << json;
    EXPECT_LE(JsonInt(json, "flipped_triangles"), 6) << json;
    if (!HasFailure()) fs::remove_all(out);
}

// A pair known vertex for vertex (sphere onto ellipsoid), one with a known true map, and the
// bundled pair, whose coarse cow folds where the base domain squeezes it (legs, horns).
INSTANTIATE_TEST_SUITE_P(Samples, FinalResultPair,
                         ::testing::Values("f1_sphere_ellipsoid", "gt-blobby", "a_cow_bull"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
