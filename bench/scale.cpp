// How whole runs grow with mesh size, for both methods: the cow and bull pair subdivided 1-to-4
// once (23k -> 50k faces) and twice (93k -> 198k faces); new vertices are appended, so the feature
// point files still name the same vertices. Prints, per method (original, clustering):
//   run-<method>-sub2-vs-dijkstra ours=<whole run on sub2> peer=<one Boost Graph 1-to-all
//     Dijkstra over model 2 of sub2, edge lengths as weights, graph built beforehand> ratio=<r>
//   run-<method>-sub2-vs-sub1 ours=<whole run on sub2> peer=<whole run on sub1> ratio=<r>
//   # run-<method>-<sub2|sub1> map refinement: <its seconds> of <the whole run's>
// A whole run is construction plus Run on freshly built models, as the user waits for it (map
// refinement as by default); the methods' own console text is dropped. Each size runs twice, the
// sizes taking turns, and the faster run counts (see main).
// On a machine shared with other work the wall times swing; each line is followed by
// "# <name> cpu: ours=<s> peer=<s> ratio=<r>" with the processor seconds of the same runs.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_meshes.h"
#include "bench_util.h"
#include "crossparam/method.h"
#include "io/feature_points.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace fs = std::filesystem;

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, double>>;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and processor seconds of a measurement; for a whole run also the map refinement's share of
// the wall time (the stage after the mapping that can be switched off).
struct Seconds {
    double wall = -1.0, cpu = -1.0, refine = 0.0;
};

struct Loaded {
    KBody bodies[2];
    int buffers[2][kFeatureSlotNum];
};

bool Load(const fs::path& dir, int subdivisions, Loaded& out) {
    for (int m = 0; m < 2; ++m) {
        const std::string stem = "model" + std::to_string(m + 1);
        KMeshPatch& mesh = *out.bodies[m].m_pPatch;
        if (!mesh.InputOBJFile((dir / (stem + ".obj")).c_str())) return false;
        if (subdivisions > 0) bench::BuildSubdivided(mesh, subdivisions, mesh);
        FeaturePointTable table;
        if (!ReadFeaturePointFile((dir / (stem + ".fpt")).c_str(), mesh, table)) return false;
        BuildFeatureNodeIndexArray(table, out.buffers[m]);
    }
    return true;
}

// Seconds of one whole run of the method on the pair subdivided that often; negative when it did
// not load or complete.
Seconds WholeRun(const fs::path& dir, const std::string& method, int subdivisions) {
    Loaded l;
    if (!Load(dir, subdivisions, l)) return {};
    KBody* pair[2] = {&l.bodies[0], &l.bodies[1]};
    bool completed = false;
    double refine = 0.0;
    const double cpu0 = CpuSeconds();
    const double seconds = bench::BestSeconds(
        [&] {
            bench::Quiet quiet;
            auto run = CreateMethod(method, l.bodies[0].m_pPatch, l.bodies[1].m_pPatch, nullptr, nullptr, pair);
            run->Run(l.buffers);
            completed = run->LastReport().status == RunReport::Status::Completed;
            refine = run->LastReport().refinement.seconds;
        },
        1);
    if (!completed)
        std::printf("# %s on %s subdivided %d times did not complete\n", method.c_str(), dir.filename().c_str(),
                    subdivisions);
    const double cpu = CpuSeconds() - cpu0;
    if (!completed) return {};
    return {seconds, cpu, refine};
}

// Best of five Boost Graph 1-to-all searches over model 2 of the pair subdivided twice, from its
// first feature point; negative when it did not load.
Seconds PeerDijkstra(const fs::path& dir) {
    Loaded l;
    if (!Load(dir, 2, l)) return {};
    KMeshPatch& mesh = *l.bodies[1].m_pPatch;
    const int n = mesh.GetNodeCount();
    Graph g(n);
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        boost::add_edge(e->m_pStartNode->m_nIndex - 1, e->m_pEndNode->m_nIndex - 1,
                        Distance(e->m_pStartNode, e->m_pEndNode), g);
    int start = 0;
    for (int s = 0; s < kFeatureSlotNum; ++s)
        if (l.buffers[1][s] > 0) {
            start = l.buffers[1][s] - 1;
            break;
        }
    std::vector<double> dist(n);
    std::vector<Graph::vertex_descriptor> pred(n);
    Seconds best;
    best.cpu = 1e300;
    best.wall = bench::BestSeconds(
        [&] {
            const double cpu0 = CpuSeconds();
            boost::dijkstra_shortest_paths(g, start, boost::predecessor_map(pred.data()).distance_map(dist.data()));
            best.cpu = std::min(best.cpu, CpuSeconds() - cpu0);
        },
        5);
    return best;
}

void Print(const std::string& name, const Seconds& ours, const Seconds& peer) {
    bench::PrintComparison(name.c_str(), ours.wall, peer.wall);
    std::printf("# %s cpu: ours=%.4f peer=%.4f ratio=%.3f\n", name.c_str(), ours.cpu, peer.cpu,
                peer.cpu > 0 ? ours.cpu / peer.cpu : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path cow = fs::path(KELVARINO_SAMPLES_DIR) / "a_cow_bull";
    if (!fs::exists(cow / "model1.obj")) {
        std::printf("# no cow and bull pair in %s\n", KELVARINO_SAMPLES_DIR);
        return 0;
    }
    // Arguments: a method's name runs only that one (both by default); --rounds N runs each size
    // N times, the two sizes taking turns, and keeps each size's fastest run (2 by default): on a
    // shared machine a slow spell may fall on one long run, and the growth line would show it.
    std::string only;
    int rounds = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            only = arg;
    }
    const Seconds peer = PeerDijkstra(cow);
    for (const std::string method : {"original", "clustering"}) {
        if (!only.empty() && method != only) continue;
        Seconds sub2, sub1;
        auto keepFaster = [](Seconds& best, const Seconds& run) {
            if (run.wall >= 0.0 && (best.wall < 0.0 || run.wall < best.wall)) best = run;
        };
        for (int round = 0; round < rounds; ++round) {
            keepFaster(sub2, WholeRun(cow, method, 2));
            keepFaster(sub1, WholeRun(cow, method, 1));
        }
        if (sub2.wall < 0.0 || sub1.wall < 0.0 || peer.wall < 0.0) continue;
        Print("run-" + method + "-sub2-vs-dijkstra", sub2, peer);
        Print("run-" + method + "-sub2-vs-sub1", sub2, sub1);
        for (const auto& [name, run] : {std::pair{"sub2", sub2}, std::pair{"sub1", sub1}})
            std::printf("# run-%s-%s map refinement: %.2f s of %.2f s\n", method.c_str(), name, run.refine,
                        run.wall);
    }
    return 0;
}
