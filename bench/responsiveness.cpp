// How long the desktop program goes without a progress report (its only chance to repaint and
// take Esc) while it reads the cow and bull pair subdivided twice (93k -> 198k faces), and while
// it runs a method on it and then looks the result over:
//   pause-import-sub2 ours=<longest time between two reports> peer=<the whole import>
// and per method (original, clustering):
//   pause-<method>-sub2 ours=<longest time between two reports, from the command's start to
//     its end> peer=<the whole command> ratio=<r>
// followed by the three longest pauses, each with the report that came before it.
// The run goes through the frame with a headless host, as the desktop program runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/headless_host.h"
#include "bench_meshes.h"
#include "bench_util.h"
#include "io/mesh_writers.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"

namespace fs = std::filesystem;

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notes the time of every report and of the start and end of each long command.
class PauseHost : public HeadlessHost {
public:
    PauseHost() : HeadlessHost(nullptr) {}
    void BeginProgress(const std::string& title, bool cancellable) override {
        Note(title);
        HeadlessHost::BeginProgress(title, cancellable);
    }
    bool Progress(const std::string& stage, double fraction) override {
        Note(stage);
        return HeadlessHost::Progress(stage, fraction);
    }
    void EndProgress() override {
        Note("end of a long command");
        HeadlessHost::EndProgress();
    }
    void Start() {
        m_last = Now();
        m_lastWhat = "the command's start";
        m_pauses.clear();
    }
    void Note(const std::string& what) {
        const double now = Now();
        m_pauses.push_back({now - m_last, m_lastWhat});
        m_last = now;
        m_lastWhat = what;
    }
    // The pauses, longest first: seconds and the report before each.
    std::vector<std::pair<double, std::string>> Longest(size_t count) {
        std::sort(m_pauses.begin(), m_pauses.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        if (m_pauses.size() > count) m_pauses.resize(count);
        return m_pauses;
    }

private:
    double m_last = 0.0;
    std::string m_lastWhat;
    std::vector<std::pair<double, std::string>> m_pauses;
};

// The pair subdivided twice, written where the frame can read it; false when the sample is missing.
bool WritePair(const fs::path& cow, const fs::path& dir, std::vector<std::string>& files) {
    for (const char* name : {"model1", "model2"}) {
        KMeshPatch mesh, fine;
        if (!mesh.InputOBJFile((cow / (std::string(name) + ".obj")).c_str())) return false;
        bench::BuildSubdivided(mesh, 2, fine);
        const fs::path path = dir / (std::string(name) + ".obj");
        if (!WriteOBJFile(path.c_str(), fine)) return false;
        files.push_back(path.string());
    }
    files.push_back((cow / "model1.fpt").string());
    files.push_back((cow / "model2.fpt").string());
    return true;
}

// The longest pause against the whole command, then the longest ones with the report before each.
void Print(const std::string& name, const std::vector<std::pair<double, std::string>>& longest, double seconds) {
    bench::PrintComparison(name.c_str(), longest.empty() ? seconds : longest.front().first, seconds);
    for (const auto& [pause, after] : longest)
        std::printf("# %s: %.3f s after \"%s\"\n", name.c_str(), pause, after.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path cow = fs::path(KELVARINO_SAMPLES_DIR) / "a_cow_bull";
    const fs::path dir = fs::temp_directory_path() / "kelvarino_bench_responsiveness";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> files;
    if (!WritePair(cow, dir, files)) {
        std::printf("# no cow and bull pair in %s\n", KELVARINO_SAMPLES_DIR);
        return 0;
    }
    // Reading the pair: two models of 93k and 198k faces and their feature points, dropped at once.
    if (argc <= 1) {
        PauseHost host;
        CKelvarinoApp app(host, (dir / "bench.ini").c_str());
        double seconds = 0.0;
        {
            bench::Quiet quiet;
            host.Start();
            const double start = Now();
            app.DropFiles(files);
            host.Note("end of the command");
            seconds = Now() - start;
        }
        Print("pause-import-sub2", host.Longest(3), seconds);
    }
    // An argument names the one method to run (both by default).
    for (const std::string method : {"original", "clustering"}) {
        if (argc > 1 && method != argv[1]) continue;
        PauseHost host;
        CKelvarinoApp app(host, (dir / "bench.ini").c_str());
        double seconds = 0.0;
        {
            bench::Quiet quiet;
            app.DropFiles(files);
            host.Start();
            const double start = Now();
            app.m_frame.RunMethod(method);
            host.Note("end of the command");
            seconds = Now() - start;
        }
        Print("pause-" + method + "-sub2", host.Longest(3), seconds);
    }
    fs::remove_all(dir);
    return 0;
}
