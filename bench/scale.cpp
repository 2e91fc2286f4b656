// How whole runs grow with mesh size, for both methods: the cow and bull pair subdivided 1-to-4
// once (23k -> 50k faces) and twice (93k -> 198k faces); new vertices are appended, so the feature
// point files still name the same vertices. Prints, per method (original, clustering):
//   run-<method>-sub2-vs-dijkstra ours=<whole run on sub2> peer=<one Boost Graph 1-to-all
//     Dijkstra over model 2 of sub2, edge lengths as weights, graph built beforehand> ratio=<r>
//   run-<method>-sub2-vs-sub1 ours=<whole run on sub2> peer=<whole run on sub1> ratio=<r>
// A whole run is construction plus Run on freshly built models, as the user waits for it (map
// refinement as by default); the methods' own console text is dropped. One run each: they are long.
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdio>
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
double WholeRun(const fs::path& dir, const std::string& method, int subdivisions) {
    Loaded l;
    if (!Load(dir, subdivisions, l)) return -1.0;
    KBody* pair[2] = {&l.bodies[0], &l.bodies[1]};
    bool completed = false;
    const double seconds = bench::BestSeconds(
        [&] {
            bench::Quiet quiet;
            auto run = CreateMethod(method, l.bodies[0].m_pPatch, l.bodies[1].m_pPatch, nullptr, nullptr, pair);
            run->Run(l.buffers);
            completed = run->LastReport().status == RunReport::Status::Completed;
        },
        1);
    if (!completed)
        std::printf("# %s on %s subdivided %d times did not complete\n", method.c_str(), dir.filename().c_str(),
                    subdivisions);
    return completed ? seconds : -1.0;
}

// Best of five Boost Graph 1-to-all searches over model 2 of the pair subdivided twice, from its
// first feature point; negative when it did not load.
double PeerDijkstra(const fs::path& dir) {
    Loaded l;
    if (!Load(dir, 2, l)) return -1.0;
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
    return bench::BestSeconds(
        [&] {
            boost::dijkstra_shortest_paths(g, start, boost::predecessor_map(pred.data()).distance_map(dist.data()));
        },
        5);
}

}  // namespace

int main(int argc, char** argv) {
    SetUserNotifyHandler([](const std::string&) {});
    const fs::path cow = fs::path(KELVARINO_SAMPLES_DIR) / "a_cow_bull";
    if (!fs::exists(cow / "model1.obj")) {
        std::printf("# no cow and bull pair in %s\n", KELVARINO_SAMPLES_DIR);
        return 0;
    }
    const double peer = PeerDijkstra(cow);
    // An argument names the one method to run (both by default).
    for (const std::string method : {"original", "clustering"}) {
        if (argc > 1 && method != argv[1]) continue;
        const double sub2 = WholeRun(cow, method, 2);
        const double sub1 = WholeRun(cow, method, 1);
        if (sub2 < 0.0 || sub1 < 0.0 || peer < 0.0) continue;
        bench::PrintComparison(("run-" + method + "-sub2-vs-dijkstra").c_str(), sub2, peer);
        bench::PrintComparison(("run-" + method + "-sub2-vs-sub1").c_str(), sub2, sub1);
    }
    return 0;
}
