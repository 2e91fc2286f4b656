// Path engine timings.
//   dijkstra-1toN-<mesh>: one 1-to-N search from one node, side by side with Boost Graph's
//     dijkstra_shortest_paths over the same nodes, edges and Euclidean weights (graph built
//     beforehand, not timed). <mesh> is the cow of the sample pair, and the cow subdivided 1-to-4
//     three times (185,730 nodes). The distances of both are compared before timing; the two
//     are timed alternately, best of 7 each. Ours runs inside a NodeSearchScope, as the direct
//     method runs it, so its compact graph is built beforehand like the peer's.
//   dijkstra-1toN-with-graph-build-<mesh>: the whole cost starting from the mesh: ours builds its
//     compact graph and searches, the peer builds its adjacency list from the mesh's edges and
//     searches.
//   dijkstra-1toN-unscoped-<mesh>: the same search without a scope (over the mesh lists), against
//     the peer's search alone.
//   backtrack-69-<mesh>: 69 path extractions after one 1-to-N search from a feature point, with
//     70 feature points spread over the mesh, as the direct method does per feature point (on the
//     cow 1000 times over: backtrack-69x1000-cow).
//   edgenode-100-cow: 100 edge-node searches between random nodes of the cow carrying three edge
//     nodes per edge (the clustering method's sampling), no obstacles, no region restriction.
#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_meshes.h"
#include "bench_util.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, double>>;

std::vector<KMeshNode*> NodeTable(const KMeshPatch& p) {
    std::vector<KMeshNode*> t;
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) t.push_back(n);
    return t;
}

void CompareOneToN(const char* name, KMeshPatch& mesh) {
    std::vector<KMeshNode*> nodes = NodeTable(mesh);
    const int n = static_cast<int>(nodes.size());
    Graph g(n);
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        boost::add_edge(e->m_pStartNode->m_nIndex - 1, e->m_pEndNode->m_nIndex - 1,
                        Distance(e->m_pStartNode, e->m_pEndNode), g);
    KMeshNode* start = nodes[n / 3];
    std::vector<double> dist(n);
    std::vector<Graph::vertex_descriptor> pred(n);

    // Same answer first.
    Dijkstra_restricted_ShortestPath_1toN(start, &mesh);
    std::vector<double> plain(n);
    for (int i = 0; i < n; ++i) plain[i] = nodes[i]->m_param[0];
    const double unscoped =
        bench::BestSeconds([&] { Dijkstra_restricted_ShortestPath_1toN(start, &mesh); }, 3);
    // As the direct method runs it: inside a scope, whose graph (like the peer's) is built before
    // the timing.
    NodeSearchScope scope(&mesh);
    Dijkstra_restricted_ShortestPath_1toN(start, &mesh);
    for (int i = 0; i < n; ++i)
        if (nodes[i]->m_param[0] != plain[i]) {
            std::fprintf(stderr, "%s: the scoped search differs at node %d\n", name, i + 1);
            break;
        }
    boost::dijkstra_shortest_paths(g, start->m_nIndex - 1,
                                   boost::predecessor_map(pred.data()).distance_map(dist.data()));
    int differ = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(nodes[i]->m_param[0] - dist[i]) > 1e-9 * (1 + dist[i])) ++differ;
    if (differ) std::fprintf(stderr, "%s: %d distances differ from the peer's\n", name, differ);

    const bench::Pair search = bench::BestAlternating(
        [&] { Dijkstra_restricted_ShortestPath_1toN(start, &mesh); },
        [&] {
            boost::dijkstra_shortest_paths(g, start->m_nIndex - 1,
                                           boost::predecessor_map(pred.data()).distance_map(dist.data()));
        },
        7);
    // Whole cost from the mesh: ours drops the scope's compact graph so that the search builds it
    // again (the first search in a fresh scope), the peer builds its adjacency list from the mesh's
    // edges; then each searches once.
    const bench::Pair built = bench::BestAlternating(
        [&] {
            DropSearchGraph(&mesh);
            Dijkstra_restricted_ShortestPath_1toN(start, &mesh);
        },
        [&] {
            Graph h(n);
            for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
                boost::add_edge(e->m_pStartNode->m_nIndex - 1, e->m_pEndNode->m_nIndex - 1,
                                Distance(e->m_pStartNode, e->m_pEndNode), h);
            boost::dijkstra_shortest_paths(h, start->m_nIndex - 1,
                                           boost::predecessor_map(pred.data()).distance_map(dist.data()));
        },
        3);
    char label[64];
    std::snprintf(label, sizeof label, "dijkstra-1toN-%s", name);
    bench::PrintComparison(label, search.ours, search.peer);
    std::snprintf(label, sizeof label, "dijkstra-1toN-with-graph-build-%s", name);
    bench::PrintComparison(label, built.ours, built.peer);
    std::snprintf(label, sizeof label, "dijkstra-1toN-unscoped-%s", name);
    bench::PrintComparison(label, unscoped, search.peer);
}

// batches: how many times the 69 extractions are repeated inside one timing, so that small
// meshes give a readable figure; the name says it ("backtrack-69x1000-cow").
void TimeBacktracks(const char* name, KMeshPatch& mesh, int batches) {
    std::vector<KMeshNode*> nodes = NodeTable(mesh);
    std::mt19937 rng(70);
    std::shuffle(nodes.begin(), nodes.end(), rng);
    for (int k = 0; k < 70; ++k) nodes[k]->m_nFeatureIndex = k;
    Dijkstra_restricted_ShortestPath_1toN(nodes[0], &mesh);
    long segments = 0;
    const double t = bench::BestSeconds([&] {
        for (int b = 0; b < batches; ++b) {
            segments = 0;
            for (int k = 1; k < 70; ++k) {
                ZolObList path;
                double len = 0;
                if (Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, nodes[k], nodes[0], len))
                    segments += path.GetCount() - 1;
            }
        }
    });
    for (int k = 0; k < 70; ++k) nodes[k]->m_nFeatureIndex = -1;
    char label[64];
    if (batches > 1)
        std::snprintf(label, sizeof label, "backtrack-69x%d-%s", batches, name);
    else
        std::snprintf(label, sizeof label, "backtrack-69-%s", name);
    bench::PrintTime(label, t);
    std::fprintf(stderr, "%s: %ld path segments per 69 paths\n", label, segments);
}

void TimeEdgeNodeSearches(KMeshPatch& mesh) {
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        for (int c = 1; c <= 3; ++c) {
            auto* en = new BRV_ATTRIB_EDGENODE;
            en->m_t = c / 4.0;
            en->m_nVirtual = c;
            en->m_pEdge = e;
            e->m_edgeNodeList.AddTail(en);
        }
    std::vector<KMeshNode*> nodes = NodeTable(mesh);
    std::mt19937 rng(100);
    std::vector<std::pair<KMeshNode*, KMeshNode*>> pairs;
    while (pairs.size() < 100) {
        KMeshNode* a = nodes[rng() % nodes.size()];
        KMeshNode* b = nodes[rng() % nodes.size()];
        if (a != b) pairs.emplace_back(a, b);
    }
    int found = 0;
    const double t = bench::BestSeconds(
        [&] {
            found = 0;
            for (auto [a, b] : pairs) {
                ZolObList path;
                double len = 0;
                found += Dijkstra_restricted_ShortestPath_EdgeNode(&mesh, a, b, path, len, -1, -1);
            }
        },
        1);
    bench::PrintTime("edgenode-100-cow", t);
    std::fprintf(stderr, "edgenode-100-cow: %d of 100 found\n", found);
}

}  // namespace

int main() {
    std::string path = std::string(KELVARINO_SOURCE_DIR) + "/data/samples/a_cow_bull/model1.obj";
    if (!std::filesystem::exists(path)) path = std::string(KELVARINO_SAMPLES_DIR) + "/a_cow_bull/model1.obj";
    KMeshPatch cow;
    if (!std::filesystem::exists(path) || !cow.InputOBJFile(path.c_str())) {
        std::fprintf(stderr, "paths bench: cannot read %s\n", path.c_str());
        return 1;
    }
    CompareOneToN("cow", cow);
    TimeBacktracks("cow", cow, 1000);

    KMeshPatch big;
    bench::BuildSubdivided(cow, 3, big);
    std::fprintf(stderr, "subdivided cow: %d nodes, %d edges, %d faces\n", big.GetNodeCount(),
                 big.GetEdgeCount(), big.GetFaceCount());
    CompareOneToN("200k", big);
    TimeBacktracks("200k", big, 1);

    TimeEdgeNodeSearches(cow);
    return 0;
}
