#pragma once
// Helpers of the tests that run kelvarino-cli: the sample pairs present, the CLI of the same build
// tree, the map evaluator beside the samples, and a file's text or lines.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sample_runs {

// Names of the sample pair folders below KELVARINO_SAMPLES_DIR, sorted; {"none"} when there are
// none, so that a parameterized suite skips instead of vanishing.
inline std::vector<std::string> SamplePairs() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(KELVARINO_SAMPLES_DIR, ec))
        if (std::filesystem::exists(entry.path() / "model1.obj") && std::filesystem::exists(entry.path() / "model2.fpt"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) names.push_back("none");
    return names;
}

// kelvarino-cli of the same build tree: <build>/src next to <build>/tests.
inline std::filesystem::path CliPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path().parent_path() / "src" / "kelvarino-cli";
}

// The command that runs the map evaluator beside the sample pairs (tools/evalmap.py), with the
// system interpreter, which has numpy and scipy when they are installed; empty when it cannot run
// here.
inline std::string EvaluatorCommand() {
    const std::filesystem::path script =
        std::filesystem::path(KELVARINO_SAMPLES_DIR).parent_path() / "tools" / "evalmap.py";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (!std::filesystem::exists(script) ||
        std::system((python + " -c 'import numpy, scipy' > /dev/null 2>&1").c_str()) != 0)
        return "";
    return python + " " + script.string();
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace sample_runs
