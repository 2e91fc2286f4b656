// Whole runs of the two methods on every sample pair, one after the other on fresh copies of the
// models: the clustering method (base domain, swap and merge optimization, mapping) against the
// direct method (base domain, parameterization, smoothing, mapping). Prints
// "clustering-vs-original-run-<pair> ours=<s> peer=<s> ratio=<r>" (the cow and bull pair as
// "-cow"); the methods' own console text is dropped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "crossparam/method.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace fs = std::filesystem;

namespace {


// Seconds of one whole run of the named method on fresh models; negative when it did not load or
// complete.
double RunOnce(const fs::path& dir, const std::string& method) {
    KBody bodies[2];
    FeaturePointTable tables[2];
    int buffers[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m) {
        const std::string stem = "model" + std::to_string(m + 1);
        if (!bodies[m].m_pPatch->InputOBJFile((dir / (stem + ".obj")).c_str())) return -1.0;
        if (!ReadFeaturePointFile((dir / (stem + ".fpt")).c_str(), *bodies[m].m_pPatch, tables[m])) return -1.0;
        BuildFeatureNodeIndexArray(tables[m], buffers[m]);
    }
    KBody* pair[2] = {&bodies[0], &bodies[1]};
    // Construction samples the edge nodes of the searches: part of the run the user waits for.
    double seconds = 0.0;
    bool completed = false;
    seconds = bench::BestSeconds(
        [&] {
            bench::Quiet quiet;
            auto run = CreateMethod(method, bodies[0].m_pPatch, bodies[1].m_pPatch, nullptr, nullptr, pair);
            run->Run(buffers);
            completed = run->LastReport().status == RunReport::Status::Completed;
        },
        1);
    return completed ? seconds : -1.0;
}

}  // namespace

int main() {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path samples = KELVARINO_SAMPLES_DIR;
    const std::vector<fs::path> dirs = bench::SamplePairDirs(samples);
    for (const fs::path& d : dirs) {
        const std::string name = d.filename().string();
        const double ours = RunOnce(d, "clustering");
        const double peer = RunOnce(d, "original");
        if (ours < 0.0 || peer < 0.0) {
            std::printf("# %s: a run did not complete (clustering %s, original %s)\n", name.c_str(),
                        ours < 0.0 ? "no" : "yes", peer < 0.0 ? "no" : "yes");
            continue;
        }
        const std::string label = name == "a_cow_bull" ? "cow" : name;
        std::printf("clustering-vs-original-run-%s ours=%.3f peer=%.3f ratio=%.3f\n", label.c_str(), ours, peer,
                    ours / peer);
        std::fflush(stdout);
    }
    return 0;
}
