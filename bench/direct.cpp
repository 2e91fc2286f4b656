// Stage times of the direct method on every sample pair (base-domain construction, and the
// mean value parameterization of the patches in all and per patch), and how they
// grow with mesh size: the cow and bull pair as it is and subdivided 1-to-4 once and twice (new
// vertices are appended, so the feature point files still name the same vertices).
// Prints "direct/<pair>/<stage> ours=<seconds>" lines; the method's own console text is dropped.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_meshes.h"
#include "bench_util.h"
#include "crossparam/direct/direct_cross_parameterization.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace fs = std::filesystem;

namespace {

void RunPair(const fs::path& dir, const std::string& name, int subdivisions) {
    KBody bodies[2];
    FeaturePointTable tables[2];
    int buffers[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m) {
        const std::string stem = "model" + std::to_string(m + 1);
        if (!bodies[m].m_pPatch->InputOBJFile((dir / (stem + ".obj")).c_str())) return;
        if (subdivisions > 0) bench::BuildSubdivided(*bodies[m].m_pPatch, subdivisions, *bodies[m].m_pPatch);
        if (!ReadFeaturePointFile((dir / (stem + ".fpt")).c_str(), *bodies[m].m_pPatch, tables[m])) return;
        BuildFeatureNodeIndexArray(tables[m], buffers[m]);
    }
    KBody* pair[2] = {&bodies[0], &bodies[1]};
    auto method = std::make_unique<DirectCrossParameterization>(bodies[0].m_pPatch, bodies[1].m_pPatch,
                                                                nullptr, nullptr, pair);
    {
        bench::Quiet quiet;
        method->Run(buffers);
    }
    const auto& t = method->LastRunTimes();
    const std::string prefix = "direct/" + name + "/";
    std::printf("# %s: %d + %d nodes, status %s\n", name.c_str(), bodies[0].m_pPatch->GetNodeCount(),
                bodies[1].m_pPatch->GetNodeCount(),
                method->LastRunStatus() == DirectCrossParameterization::RunStatus::Completed ? "completed"
                                                                                             : "stopped");
    bench::PrintTime((prefix + "match_paths").c_str(), t.matchPaths);
    bench::PrintTime((prefix + "make_simple").c_str(), t.makeSimple);
    bench::PrintTime((prefix + "triangulate").c_str(), t.triangulate);
    bench::PrintTime((prefix + "flip_paths").c_str(), t.flipPaths);
    // Mean value parameterization of all patches of both models, and per patch.
    const MappingStats& mapping = method->LastMapping();
    const int patches = mapping.patchCount[0] + mapping.patchCount[1];
    bench::PrintTime((prefix + "parameterize").c_str(), mapping.parameterizeSeconds);
    if (patches > 0) {
        std::printf("# %s: %d patches (model 1: %d, model 2: %d)\n", name.c_str(), patches,
                    mapping.patchCount[0], mapping.patchCount[1]);
        bench::PrintTime((prefix + "parameterize_per_patch").c_str(), mapping.parameterizeSeconds / patches);
    }
    bench::PrintTime((prefix + "build_and_map").c_str(), t.buildAndMap);
    bench::PrintTime((prefix + "build_and_map/wire_networks").c_str(), mapping.networkSeconds);
    bench::PrintTime((prefix + "build_and_map/smoothing").c_str(), mapping.smoothingSeconds);
    bench::PrintTime((prefix + "build_and_map/location_and_fold_relaxation").c_str(), mapping.mappingSeconds);
    bench::PrintTime((prefix + "total").c_str(), t.total);
}

}  // namespace

int main() {
    // The method's closing message box has nothing to show here.
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path samples = KELVARINO_SAMPLES_DIR;
    const std::vector<fs::path> dirs = bench::SamplePairDirs(samples);
    for (const fs::path& d : dirs) RunPair(d, d.filename().string(), 0);
    const fs::path cow = samples / "a_cow_bull";
    if (fs::exists(cow / "model1.obj")) {
        RunPair(cow, "a_cow_bull_sub1", 1);
        RunPair(cow, "a_cow_bull_sub2", 2);
    }
    return 0;
}
