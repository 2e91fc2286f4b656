// Landmark diagnosis on the sample pairs through kelvarino-cli: the unchanged pairs pass the
// check with both methods; with two feature points of model 2 exchanged, a run never ends in a
// plain success and names at least one of the two among at most six suspects.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_runs.h"

namespace fs = std::filesystem;

namespace {

using sample_runs::CliPath;
using sample_runs::Lines;
using sample_runs::SamplePairs;

std::string Quoted(const fs::path& p) {
    std::string q(1, '\'');
    q.append(p.string());
    q.push_back('\'');
    return q;
}

int Exit(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path TempDir(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("kelvarino_diagnosis_" + name + "_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

class CheckSamplePair : public ::testing::TestWithParam<std::string> {};

TEST_P(CheckSamplePair, ARunWouldComplete) {
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / GetParam();
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no sample pairs";
    if (!fs::exists(CliPath())) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const fs::path out = TempDir("check_" + GetParam());
    for (const char* method : {"original", "clustering"}) {
        SCOPED_TRACE(method);
        const fs::path log = out / (std::string(method) + ".txt");
        const std::string cmd = Quoted(CliPath()) + " check " + Quoted(dir / "model1.obj") + " " +
                                Quoted(dir / "model2.obj") + " " + Quoted(dir / "model1.fpt") + " " +
                                Quoted(dir / "model2.fpt") + " --method " + method + " > " + Quoted(log) +
                                " 2>&1";
        EXPECT_EQ(Exit(cmd), 0);
        const std::vector<std::string> lines = Lines(log);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Check feature points: a run would complete"),
                  lines.end());
    }
    fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Samples, CheckSamplePair, ::testing::ValuesIn(SamplePairs()));

// Two slots of the bull exchanged (1-based): the horn tips 3 and 4, whose map folds or fails;
// 2 and 5, which the clustering method takes as far as its optimization, where the two models'
// patches no longer agree; and the nose tip and top of the head, 1 and 2, whose map the direct
// method smooths to look like a sound one: only their distances to the others tell.
class ExchangedFeaturePoints : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ExchangedFeaturePoints, NeverAPlainSuccessAndTheSuspectsNameOne) {
    const auto [a, b] = GetParam();
    const fs::path dir = fs::path(KELVARINO_SAMPLES_DIR) / "a_cow_bull";
    if (!fs::exists(dir / "model1.obj")) GTEST_SKIP() << "no cow/bull pair";
    if (!fs::exists(CliPath())) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const fs::path out = TempDir("exchanged");
    std::vector<std::string> fpt = Lines(dir / "model2.fpt");
    ASSERT_GE(fpt.size(), static_cast<size_t>(std::max(a, b)));
    std::swap(fpt[a - 1], fpt[b - 1]);
    {
        std::ofstream swapped(out / "model2.fpt");
        for (const std::string& l : fpt) swapped << l << "\n";
    }
    for (const char* method : {"original", "clustering"}) {
        SCOPED_TRACE(method);
        const fs::path report = out / (std::string(method) + ".json");
        const std::string cmd =
            Quoted(CliPath()) + " run --method " + method + " " + Quoted(dir / "model1.obj") + " " +
            Quoted(dir / "model2.obj") + " " + Quoted(dir / "model1.fpt") + " " + Quoted(out / "model2.fpt") +
            " --report " + Quoted(report) + " > " + Quoted(out / (std::string(method) + ".txt")) + " 2>&1";
        const int code = Exit(cmd);
        ASSERT_TRUE(code == 0 || code == 3) << code;
        std::ostringstream text;
        text << std::ifstream(report).rdbuf();
        const std::string json = text.str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(json, m, std::regex("\"suspect_feature_points\": \\[([0-9, ]*)\\]")))
            << json;
        std::vector<int> suspects;
        std::istringstream list(std::regex_replace(m[1].str(), std::regex(","), " "));
        for (int s; list >> s;) suspects.push_back(s);
        EXPECT_GE(suspects.size(), 1u);
        EXPECT_LE(suspects.size(), 6u);
        EXPECT_TRUE(std::count(suspects.begin(), suspects.end(), a) +
                        std::count(suspects.begin(), suspects.end(), b) >
                    0)
            << m[1].str();
        // Completed: only with the warning; stopped: said so.
        if (code == 0)
            EXPECT_EQ(json.find("\"warning\": null"), std::string::npos);
        else
            EXPECT_EQ(json.find("\"status\": \"completed\""), std::string::npos);
    }
    fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(CowBull, ExchangedFeaturePoints,
                         ::testing::Values(std::pair<int, int>{3, 4}, std::pair<int, int>{2, 5},
                                           std::pair<int, int>{1, 2}));

}  // namespace
