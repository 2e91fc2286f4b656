#pragma once
// Shared helpers of the benchmark programs. Each program measures our code and a peer on the
// same input in one run and prints one line per comparison:
//   <name> ours=<seconds> peer=<seconds> ratio=<ours/peer>
// scripts/bench runs every program and collects these lines.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace bench {

// The sample pair folders below samples (those with both models and feature point files), sorted;
// says so on standard output when there are none.
inline std::vector<std::filesystem::path> SamplePairDirs(const std::filesystem::path& samples) {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(samples, ec))
        if (std::filesystem::exists(entry.path() / "model1.obj") && std::filesystem::exists(entry.path() / "model2.fpt"))
            dirs.push_back(entry.path());
    std::sort(dirs.begin(), dirs.end());
    if (dirs.empty()) std::printf("# no sample pairs in %s\n", samples.c_str());
    return dirs;
}

// Standard output to /dev/null for the lifetime of the object.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~Quiet() {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

// Best wall time of `repeats` runs of fn, in seconds. The best run is the least disturbed
// by the rest of the machine.
inline double BestSeconds(const std::function<void()>& fn, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

// Best wall times of ours and the peer when the two take turns `rounds` times, so that both see
// the same state of the machine.
struct Pair {
    double ours = 1e300, peer = 1e300;
};
inline Pair BestAlternating(const std::function<void()>& ours, const std::function<void()>& peer,
                            int rounds) {
    Pair best;
    for (int round = 0; round < rounds; ++round) {
        best.ours = std::min(best.ours, BestSeconds(ours, 1));
        best.peer = std::min(best.peer, BestSeconds(peer, 1));
    }
    return best;
}

inline void PrintComparison(const char* name, double ours, double peer) {
    std::printf("%s ours=%.4f peer=%.4f ratio=%.3f\n", name, ours, peer, peer > 0 ? ours / peer : 0.0);
    std::fflush(stdout);
}

// A measurement without a peer: "<name> ours=<seconds>".
inline void PrintTime(const char* name, double ours) {
    std::printf("%s ours=%.6f\n", name, ours);
    std::fflush(stdout);
}

// Peak resident set size of this process so far, in bytes.
inline long PeakRssBytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss * 1024L;
}

}  // namespace bench
