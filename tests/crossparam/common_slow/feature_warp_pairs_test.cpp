// The refinement's start from the feature-point warp on the sample pairs with a known true map
// (model 2 is model 1 bent or twisted and re-tessellated): with either method the warp's map is
// kept, and the evaluator finds it near the truth and folding no more than the exact map does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>

#include "support/sample_runs.h"

namespace fs = std::filesystem;

namespace {

using sample_runs::CliPath;
using sample_runs::EvaluatorCommand;
using sample_runs::ReadAll;

// The number after "key": inside the object named block (the first one when block is empty).
double JsonNumber(const std::string& json, const std::string& block, const std::string& key) {
    // With a block name, the search starts at the first quoted occurrence of that name. The key
    // matched is the first one after that point, which may be in a later object. A missing block
    // or key gives -1.
    size_t from = block.empty() ? 0 : json.find("\"" + block + "\"");
    if (from == std::string::npos) return -1.0;
    std::smatch m;
    const std::string rest = json.substr(from);
    // The captured text may hold digits, a sign, a decimal point and an exponent, which covers the
    // forms std::stod parses.
    if (!std::regex_search(rest, m, std::regex("\"" + key + "\": *([-0-9.eE+]+)"))) return -1.0;
    return std::stod(m[1]);
}

// pair, method, the exact map's own folds on that pair.
class FeatureWarpPair : public ::testing::TestWithParam<std::tuple<std::string, std::string, int>> {};

TEST_P(FeatureWarpPair, FollowsTheTrueMap) {
    const auto& [pair, method, exactFolds] = GetParam();
    // A missing sample pair, command-line tool or runnable evaluator skips the test instead of
    // failing it.
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / pair;
    if (!fs::exists(dir / "deform.json")) GTEST_SKIP() << "no sample pair " << pair;
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const std::string evaluator = EvaluatorCommand();
    if (evaluator.empty()) GTEST_SKIP() << "the evaluator cannot run here";

    // The process id in the directory name keeps concurrent runs of the same pair and method from
    // sharing files.
    const fs::path out = fs::temp_directory_path() / ("kelvarino_warp_" + pair + "_" + method + "_" + std::to_string(getpid()));
    fs::create_directories(out);
    const fs::path result = out / "result.obj", report = out / "report.json", scores = out / "scores.json";
    const std::string run = cli.string() + " run --method " + method + " " + (dir / "model1.obj").string() + " " +
                            (dir / "model2.obj").string() + " " + (dir / "model1.fpt").string() + " " +
                            (dir / "model2.fpt").string() + " --out " + result.string() + " --report " +
                            report.string() + " > " + (out / "console.txt").string() + " 2>&1";
    // Both output streams of the run go to console.txt, which is printed if the tool does not exit
    // normally with status 0.
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(out / "console.txt");
    const std::string json = ReadAll(report);
    // The report must say the warp start was kept, and the console must mention the refinement
    // from the warp.
    EXPECT_NE(json.find("\"warp_start\": \"kept\""), std::string::npos) << json;
    EXPECT_NE(ReadAll(out / "console.txt").find(", refined from the feature-point warp"), std::string::npos);

    const std::string eval = evaluator + " " + (dir / "model1.obj").string() + " " +
                             (dir / "model2.obj").string() + " " + result.string() + " --deform " +
                             (dir / "deform.json").string() + " --json > " + scores.string() + " 2>&1";
    // The evaluator compares the result map with the pair's known deformation and writes its
    // scores as JSON.
    ASSERT_EQ(std::system(eval.c_str()), 0) << ReadAll(scores);
    const std::string s = ReadAll(scores);
    // The fold count may not exceed the exact map's own folds on this pair. The ground-truth
    // median, the 95th percentile and the symmetric Dirichlet distortion have fixed upper bounds.
    EXPECT_LE(JsonNumber(s, "foldovers", "count"), exactFolds) << s;
    EXPECT_EQ(JsonNumber(s, "foldovers", "degenerate"), 0) << s;
    EXPECT_LE(JsonNumber(s, "ground_truth", "median"), 0.01) << s;
    EXPECT_LE(JsonNumber(s, "ground_truth", "p95"), 0.03) << s;
    EXPECT_LE(JsonNumber(s, "distortion", "symmetric_dirichlet"), 6.0) << s;
    // The output directory is kept after any failure so it can be inspected.
    if (!HasFailure()) fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Samples, FeatureWarpPair,
                         ::testing::Values(std::make_tuple("gt-dino", "original", 9),
                                           std::make_tuple("gt-dino", "clustering", 9),
                                           std::make_tuple("gt-homer", "original", 6)),
                         [](const auto& info) {
                             // Non-alphanumeric characters become underscores, since test
                             // parameter names may hold only letters, digits and underscores. For
                             // example, gt-dino with original becomes gt_dino_original.
                             std::string n = std::get<0>(info.param) + "_" + std::get<1>(info.param);
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
