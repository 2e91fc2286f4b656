// The map refinement stage beside the rest of the direct method's run, on every sample pair:
// "refine-vs-run-<pair> ours=<refinement seconds> peer=<rest of the run> ratio=<r>", the best of
// three runs each (both figures come from the same run). The method's console text is dropped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "crossparam/direct/direct_cross_parameterization.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace fs = std::filesystem;

namespace {

// Seconds of the refinement and of the rest of one run; false when the pair did not map.
bool RunOnce(const fs::path& dir, double& refine, double& rest) {
    KBody bodies[2];
    FeaturePointTable tables[2];
    int buffers[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m) {
        const std::string stem = "model" + std::to_string(m + 1);
        if (!bodies[m].m_pPatch->InputOBJFile((dir / (stem + ".obj")).c_str())) return false;
        if (!ReadFeaturePointFile((dir / (stem + ".fpt")).c_str(), *bodies[m].m_pPatch, tables[m])) return false;
        BuildFeatureNodeIndexArray(tables[m], buffers[m]);
    }
    KBody* pair[2] = {&bodies[0], &bodies[1]};
    DirectCrossParameterization method(bodies[0].m_pPatch, bodies[1].m_pPatch, nullptr, nullptr, pair);
    {
        bench::Quiet quiet;
        method.Run(buffers);
    }
    const RunReport& r = method.LastReport();
    if (!r.refinement.ran) return false;
    refine = r.Seconds("refine_map");
    rest = r.Seconds("total") - refine;
    return true;
}

}  // namespace

int main() {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path samples = KELVARINO_SAMPLES_DIR;
    const std::vector<fs::path> dirs = bench::SamplePairDirs(samples);
    for (const fs::path& d : dirs) {
        double best[2] = {1e300, 1e300};
        bool ok = false;
        for (int i = 0; i < 3; ++i) {
            double refine = 0, rest = 0;
            if (!RunOnce(d, refine, rest)) break;
            ok = true;
            best[0] = std::min(best[0], refine);
            best[1] = std::min(best[1], rest);
        }
        const std::string name = "refine-vs-run-" + d.filename().string();
        if (ok)
            bench::PrintComparison(name.c_str(), best[0], best[1]);
        else
            std::printf("# %s: the pair did not map\n", name.c_str());
    }
    return 0;
}
