// Stage times of the clustering method on every sample pair beside the direct method's
// base-domain stages, and the base-domain construction of the two methods compared on the cow and
// bull pair: ours = segmentation + link + triangulation + transfer of the clustering method, peer =
// path matching + triangulation + flipping of the direct method (best of alternating rounds, each
// on freshly read models). Prints "clustering/<pair>/<stage> ours=<seconds>" and
// "direct/<pair>/<stage> ours=<seconds>" lines and the comparison line; the methods' own console
// text is dropped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/direct/direct_cross_parameterization.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace fs = std::filesystem;

namespace {


struct Loaded {
    KBody bodies[2];
    int buffers[2][kFeatureSlotNum];
};

bool Load(const fs::path& dir, Loaded& out) {
    FeaturePointTable tables[2];
    for (int m = 0; m < 2; ++m) {
        const std::string stem = "model" + std::to_string(m + 1);
        if (!out.bodies[m].m_pPatch->InputOBJFile((dir / (stem + ".obj")).c_str())) return false;
        if (!ReadFeaturePointFile((dir / (stem + ".fpt")).c_str(), *out.bodies[m].m_pPatch, tables[m])) return false;
        BuildFeatureNodeIndexArray(tables[m], out.buffers[m]);
    }
    return true;
}

// The clustering method's report of one run on freshly read models (NotRun when they cannot be read).
RunReport RunClustering(const fs::path& dir) {
    Loaded l;
    if (!Load(dir, l)) return RunReport();
    KBody* pair[2] = {&l.bodies[0], &l.bodies[1]};
    auto method = std::make_unique<ClusteringCrossParameterization>(l.bodies[0].m_pPatch, l.bodies[1].m_pPatch,
                                                                    nullptr, nullptr, pair);
    bench::Quiet quiet;
    method->Run(l.buffers);
    return method->LastReport();
}

// Path matching + triangulation + flipping of the direct method, in seconds (-1 when not read).
double RunDirectDomain(const fs::path& dir) {
    Loaded l;
    if (!Load(dir, l)) return -1.0;
    KBody* pair[2] = {&l.bodies[0], &l.bodies[1]};
    auto method = std::make_unique<DirectCrossParameterization>(l.bodies[0].m_pPatch, l.bodies[1].m_pPatch, nullptr,
                                                                nullptr, pair);
    bench::Quiet quiet;
    method->Run(l.buffers);
    const auto& t = method->LastRunTimes();
    return t.matchPaths + t.triangulate + t.flipPaths;
}

double DomainSeconds(const RunReport& r) {
    return r.Seconds("segmentation") + r.Seconds("link") + r.Seconds("triangulation") + r.Seconds("transfer");
}

void PrintStages(const std::string& name, const RunReport& r) {
    std::printf("# %s: clustering %s\n", name.c_str(),
                r.status == RunReport::Status::Completed ? "completed" : r.failure.c_str());
    for (const auto& [stage, seconds] : r.stageSeconds)
        bench::PrintTime(("clustering/" + name + "/" + stage).c_str(), seconds);
}

}  // namespace

int main() {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path samples = KELVARINO_SAMPLES_DIR;
    const std::vector<fs::path> dirs = bench::SamplePairDirs(samples);

    double oursCow = -1.0, peerCow = -1.0;
    for (const fs::path& d : dirs) {
        const std::string name = d.filename().string();
        const bool cow = name == "a_cow_bull";
        // The cow pair alternates the two methods three times; the best round of each counts.
        const int rounds = cow ? 3 : 1;
        RunReport best;
        double bestDirect = -1.0;
        for (int r = 0; r < rounds; ++r) {
            const RunReport report = RunClustering(d);
            if (best.stageSeconds.empty() || DomainSeconds(report) < DomainSeconds(best)) best = report;
            const double direct = RunDirectDomain(d);
            if (bestDirect < 0 || (direct >= 0 && direct < bestDirect)) bestDirect = direct;
        }
        PrintStages(name, best);
        bench::PrintTime(("direct/" + name + "/match_paths+triangulate+flip_paths").c_str(), bestDirect);
        if (cow && best.status == RunReport::Status::Completed) {
            oursCow = DomainSeconds(best);
            peerCow = bestDirect;
        }
    }
    if (oursCow >= 0 && peerCow > 0) bench::PrintComparison("clustering-vs-original-domain-cow", oursCow, peerCow);
    return 0;
}
