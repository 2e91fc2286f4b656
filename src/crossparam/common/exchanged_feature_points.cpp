/*
 * Looks for pairs of feature slots whose points seem swapped between two meshes. Each mesh becomes
 * an edge graph; shortest edge-path distances are taken between the slots whose point exists on
 * both meshes, and each table is scaled by its root mean square so mesh size drops out. A pair is
 * reported when exchanging its two rows fits the other table much better, by mean absolute log
 * ratio of distances; pairs are ranked by how much the exchange helps and reported without sharing
 * a slot.
 */
#include "crossparam/common/exchanged_feature_points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <unordered_map>

#include "kernel/progress.h"
#include "mesh/mesh_patch.h"

namespace {

// Distance of a node the search never reached; such entries are left out of the scaling and the
// misfit.
constexpr double kFar = std::numeric_limits<double>::infinity();

// The mesh's edge graph in arrays, nodes by list position.
struct EdgeGraph {
    std::vector<int> first;  // per node, its first arc; one past the end last
    std::vector<int> to;
    std::vector<double> length;
    // emplace keeps the first position when two nodes share a number.
    std::unordered_map<int, int> byNumber;  // m_nIndex -> list position
};

EdgeGraph BuildGraph(const KMeshPatch& mesh) {
    EdgeGraph g;
    std::unordered_map<const KMeshNode*, int> position;
    std::vector<const KMeshNode*> nodes;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        KeepProgressAlive();
        position[n] = static_cast<int>(nodes.size());
        g.byNumber.emplace(n->m_nIndex, static_cast<int>(nodes.size()));
        nodes.push_back(n);
    }
    std::vector<std::pair<int, int>> arcs;
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList)) {
        KeepProgressAlive();
        const auto s = position.find(e->m_pStartNode), t = position.find(e->m_pEndNode);
        // Edges with an endpoint outside the node list, or with both ends on one node, are
        // dropped; each kept edge gives an arc in both directions.
        if (s == position.end() || t == position.end() || s->second == t->second) continue;
        arcs.push_back({s->second, t->second});
        arcs.push_back({t->second, s->second});
    }
    // Sorting arcs by start node lets first be built by counting: each node's count goes into the
    // entry after it, and a running sum turns counts into offsets. Example: two arcs from node 0
    // and one from node 1 give 0, 2, 1, then 0, 2, 3.
    std::sort(arcs.begin(), arcs.end());
    g.first.assign(nodes.size() + 1, 0);
    for (const auto& [u, v] : arcs) ++g.first[u + 1];
    for (size_t i = 1; i < g.first.size(); ++i) g.first[i] += g.first[i - 1];
    g.to.reserve(arcs.size());
    g.length.reserve(arcs.size());
    for (const auto& [u, v] : arcs) {
        const double* a = nodes[u]->m_coord;
        const double* b = nodes[v]->m_coord;
        g.to.push_back(v);
        // Arc length is the Euclidean distance between the endpoints' coordinates.
        g.length.push_back(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                     (a[2] - b[2]) * (a[2] - b[2])));
    }
    return g;
}

// Distances from source to each target along the edges; the search stops once all are settled.
std::vector<double> DistancesFrom(const EdgeGraph& g, int source, const std::vector<int>& targets,
                                  std::vector<double>& dist) {
    // dist is the caller's buffer, reused across calls; every entry is reset here.
    dist.assign(g.first.size() - 1, kFar);
    std::vector<char> wanted(dist.size(), 0);
    int left = 0;
    // A target listed twice is waited for once; with no targets the search does not start and the
    // result is empty.
    for (int t : targets)
        if (!wanted[t]) {
            wanted[t] = 1;
            ++left;
        }
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist[source] = 0.0;
    queue.push({0.0, source});
    while (!queue.empty() && left > 0) {
        const auto [du, u] = queue.top();
        queue.pop();
        // Stale queue entries, left behind when a shorter distance was found later, are skipped.
        if (du > dist[u]) continue;
        // A target is settled when popped; the search ends once the last one is, and unreached
        // targets stay at kFar.
        if (wanted[u]) {
            wanted[u] = 0;
            --left;
        }
        for (int a = g.first[u]; a < g.first[u + 1]; ++a) {
            const double nd = du + g.length[a];
            if (nd < dist[g.to[a]]) {
                dist[g.to[a]] = nd;
                queue.push({nd, g.to[a]});
            }
        }
    }
    std::vector<double> out;
    out.reserve(targets.size());
    for (int t : targets) out.push_back(dist[t]);
    return out;
}

}  // namespace

std::vector<ExchangedFeaturePoints> FindExchangedFeaturePoints(const KMeshPatch& model1, const KMeshPatch& model2,
                                                               const int indices[2][kFeatureSlotNum]) {
    EdgeGraph graphs[2] = {BuildGraph(model1), BuildGraph(model2)};
    // The slots set on both models, with their nodes' list positions.
    std::vector<int> slots;
    std::vector<int> at[2];
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        int pos[2] = {-1, -1};
        for (int m = 0; m < 2; ++m) {
            const auto it = graphs[m].byNumber.find(indices[m][k]);
            // Numbers below 1 mean an unset slot; a number missing from either mesh drops the slot
            // for both.
            if (indices[m][k] >= 1 && it != graphs[m].byNumber.end()) pos[m] = it->second;
        }
        if (pos[0] < 0 || pos[1] < 0) continue;
        slots.push_back(k);
        at[0].push_back(pos[0]);
        at[1].push_back(pos[1]);
    }
    const int n = static_cast<int>(slots.size());
    std::vector<ExchangedFeaturePoints> found;
    // Judging a pair needs at least two other points (four terms), so fewer than four common slots
    // give nothing.
    if (n < 4) return found;

    // Distance tables, each scaled by its root mean square over the finite entries.
    std::vector<std::vector<double>> d[2];
    std::vector<double> scratch;
    for (int m = 0; m < 2; ++m) {
        double sum = 0.0;
        int count = 0;
        // Each search looks only for the slots after its own (the distances are symmetric), so the
        // later ones stop sooner.
        d[m].assign(n, std::vector<double>(n, 0.0));
        for (int i = 0; i + 1 < n; ++i) {
            // A search covers much of a big mesh: the caller's window stays live between them.
            ReportProgress("Comparing feature point distances", (m * (n - 1) + i) / (2.0 * (n - 1)));
            const std::vector<int> later(at[m].begin() + i + 1, at[m].end());
            const std::vector<double> row = DistancesFrom(graphs[m], at[m][i], later, scratch);
            for (int j = i + 1; j < n; ++j) {
                // Filled symmetrically; the diagonal stays 0.
                d[m][i][j] = d[m][j][i] = row[j - i - 1];
                if (std::isfinite(row[j - i - 1])) {
                    // Each finite distance counts twice, once per half of the table, so the RMS
                    // covers all finite off-diagonal entries.
                    sum += 2.0 * row[j - i - 1] * row[j - i - 1];
                    count += 2;
                }
            }
        }
        // No finite nonzero distance on a model: nothing can be compared and no pair is reported.
        if (count == 0 || sum <= 0.0) return found;
        const double rms = std::sqrt(sum / count);
        for (auto& row : d[m])
            for (double& x : row) x /= rms;
    }
    // Misfit of a distance on model 1 against one on model 2; unusable pairs (a piece of the mesh
    // cut off, two slots on one vertex) say nothing.
    auto misfit = [](double x, double y, bool& usable) {
        usable = std::isfinite(x) && std::isfinite(y) && x > 0.0 && y > 0.0;
        // Zero for matching distances; x = 2, y = 1 gives log 2, about 0.69, as does x = 1, y = 2.
        return usable ? std::fabs(std::log(x / y)) : 0.0;
    };

    std::vector<ExchangedFeaturePoints> candidates;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            // before compares a and b with themselves across the models, after compares a on model
            // 1 with b on model 2 and the other way round; only other points usable in all four
            // comparisons count.
            double before = 0.0, after = 0.0;
            int terms = 0;
            for (int j = 0; j < n; ++j) {
                if (j == a || j == b) continue;
                bool u1, u2, u3, u4;
                const double b1 = misfit(d[0][a][j], d[1][a][j], u1), b2 = misfit(d[0][b][j], d[1][b][j], u2);
                const double a1 = misfit(d[0][a][j], d[1][b][j], u3), a2 = misfit(d[0][b][j], d[1][a][j], u4);
                if (!(u1 && u2 && u3 && u4)) continue;
                before += b1 + b2;
                after += a1 + a2;
                terms += 2;
            }
            if (terms < 4) continue;
            before /= terms;
            after /= terms;
            // The exchange must cut the mean misfit both by a factor, kExchangedFit, and by an
            // absolute amount, kExchangedGain.
            if (after <= kExchangedFit * before && before - after >= kExchangedGain)
                candidates.push_back({slots[a], slots[b], before, after});
        }
    // Smallest after-to-before ratio first, so the greedy pass below keeps the more convincing
    // pair when two share a slot.
    std::sort(candidates.begin(), candidates.end(),
              [](const ExchangedFeaturePoints& x, const ExchangedFeaturePoints& y) {
                  return x.after / x.before < y.after / y.before;
              });
    // Each slot appears in at most one reported pair.
    for (const ExchangedFeaturePoints& c : candidates) {
        bool taken = false;
        for (const ExchangedFeaturePoints& f : found)
            taken = taken || f.a == c.a || f.a == c.b || f.b == c.a || f.b == c.b;
        if (!taken) found.push_back(c);
    }
    return found;
}

std::string DescribeExchangedFeaturePoints(const ExchangedFeaturePoints& pair) {
    return "Feature points " + std::to_string(pair.a + 1) + " and " + std::to_string(pair.b + 1) +
           " seem to be exchanged on one of the models: their distances to the other feature points fit "
           "much better the other way round.";
}
