/*
 * Measures a finished map's distortion and traces it to feature points. MeasureMapDistortion
 * gathers per-face stretch and folds and reduces the positive stretches to percentiles.
 * RankFeaturePoints splits the faces among the feature points by surface distance and counts the
 * bad faces each one gets. SuspectSlots picks slots from that ranking. RankFeaturePoints reads
 * stretch and folded by face-list position, so it needs the MapDistortion of the same result mesh.
 */
#include "crossparam/common/map_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>

#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

// Value at fraction q of the sorted values (nearest rank).
double Percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0.0;
    // Nearest rank: with 10 values and q 0.9, ceil(9) = 9 gives index 8, the ninth value. With 3
    // values and q 0.5, ceil(1.5) = 2 gives index 1, the middle one.
    const size_t at = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, at == 0 ? 0 : at - 1)];
}

double Distance(const double* a, const double* b) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

MapDistortion MeasureMapDistortion(const KMeshPatch& result, const KMeshPatch& target) {
    MapDistortion d;
    d.stretch = ComputeFaceStretch(result);
    std::vector<char> flips;
    CountFlippedTriangles(result, target, &flips);
    d.folded.assign(d.stretch.size(), 0);
    // Only a flip value of exactly 1 counts as folded. Faces past the end of flips stay unfolded.
    for (size_t f = 0; f < d.folded.size() && f < flips.size(); ++f) d.folded[f] = flips[f] == 1 ? 1 : 0;
    std::vector<double> sorted;
    // Faces with stretch 0 are left out of the percentiles, so counted can be below the face
    // count.
    for (double s : d.stretch)
        if (s > 0.0) sorted.push_back(s);
    for (char c : d.folded) d.foldedFaces += c ? 1 : 0;
    std::sort(sorted.begin(), sorted.end());
    d.counted = static_cast<int>(sorted.size());
    d.p50 = Percentile(sorted, 0.5);
    d.p90 = Percentile(sorted, 0.9);
    d.p99 = Percentile(sorted, 0.99);
    d.max = sorted.empty() ? 0.0 : sorted.back();
    return d;
}

std::string DescribeMapDistortion(const MapDistortion& d) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Map distortion: L2 stretch p50 %.3g, p90 %.3g, p99 %.3g, max %.3g; %d folded face%s",
                  d.p50, d.p90, d.p99, d.max, d.foldedFaces, d.foldedFaces == 1 ? "" : "s");
    return text;
}

std::vector<FeaturePointBlame> RankFeaturePoints(const KMeshPatch& result, const MapDistortion& d,
                                                 const std::vector<std::pair<int, int>>& featureNodes) {
    std::vector<const KMeshNode*> nodes;
    std::unordered_map<const KMeshNode*, int> index;
    for (KMeshNode* n : Items<KMeshNode>(result.m_nodeList)) {
        KeepProgressAlive();
        index[n] = static_cast<int>(nodes.size());
        nodes.push_back(n);
    }
    std::vector<std::vector<int>> faceCorners;
    std::vector<std::vector<std::pair<int, double>>> next(nodes.size());
    for (KMeshFace* f : Items<KMeshFace>(result.m_faceList)) {
        KeepProgressAlive();
        std::vector<int> corners;
        for (int k = 1; k <= f->m_nEdgeNum; ++k)
            if (const KMeshNode* n = f->GetNode(k)) corners.push_back(index[n]);
        // Consecutive corners around each face give the graph edges, weighted by length in source
        // coordinates. An edge shared by two faces is added once from each face.
        for (size_t k = 0; k < corners.size(); ++k) {
            const int a = corners[k], b = corners[(k + 1) % corners.size()];
            const double w = Distance(nodes[a]->m_sourceCoord, nodes[b]->m_sourceCoord);
            next[a].push_back({b, w});
            next[b].push_back({a, w});
        }
        faceCorners.push_back(std::move(corners));
    }
    // Every node goes to the nearest feature point over the surface as loaded.
    std::vector<double> dist(nodes.size(), std::numeric_limits<double>::infinity());
    std::vector<int> owner(nodes.size(), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    std::vector<FeaturePointBlame> blame;
    for (const auto& [slot, node] : featureNodes) {
        // A node number outside the list gets no blame entry. When two slots name the same node,
        // the later slot takes over owner there and the earlier one gets no faces.
        if (node < 0 || node >= static_cast<int>(nodes.size())) continue;
        FeaturePointBlame b;
        b.slot = slot;
        dist[node] = 0.0;
        owner[node] = static_cast<int>(blame.size());
        blame.push_back(b);
        queue.push({0.0, node});
    }
    while (!queue.empty()) {
        const auto [du, u] = queue.top();
        queue.pop();
        if (du > dist[u]) continue;
        for (const auto& [v, w] : next[u])
            if (du + w < dist[v]) {
                dist[v] = du + w;
                owner[v] = owner[u];
                queue.push({dist[v], v});
            }
    }
    // The bar is three times the median, but never below 3: a median of 0.8 gives 3.0, and a
    // median of 1.4 gives 4.2.
    const double stretchedAbove = kStretchedFace * std::max(1.0, d.p50);
    for (size_t f = 0; f < faceCorners.size() && f < d.stretch.size(); ++f) {
        // The face goes with its corner nearest to a feature point.
        int best = -1;
        for (int c : faceCorners[f])
            if (owner[c] >= 0 && (best < 0 || dist[c] < dist[best])) best = c;
        if (best < 0) continue;
        FeaturePointBlame& b = blame[owner[best]];
        ++b.faces;
        if (d.folded[f]) ++b.folded;
        if (d.stretch[f] > stretchedAbove) ++b.stretched;
    }
    // A fold is a wrong turn of the map; a stretched face may only be a hard shape.
    for (FeaturePointBlame& b : blame) b.score = 4.0 * b.folded + b.stretched;
    // stable_sort keeps the featureNodes order among equal scores. For example, 2 folded and 3
    // stretched faces score 4·2 + 3 = 11.
    std::stable_sort(blame.begin(), blame.end(), [](const FeaturePointBlame& a, const FeaturePointBlame& b) {
        return a.score > b.score;
    });
    return blame;
}

std::vector<int> SuspectSlots(const std::vector<FeaturePointBlame>& ranked, const MapDistortion& d) {
    auto twisted = [](const FeaturePointBlame& b) {
        // Both parts must hold: 6 folds among 100 faces pass (6 ≥ 5 and 6 ≥ 5), but 6 folds among
        // 200 faces do not (6 < 10).
        return b.folded >= kSuspectFolds && b.folded >= kSuspectFoldShare * b.faces;
    };
    bool poor = d.p90 >= kSuspectStretchP90;
    for (const FeaturePointBlame& b : ranked) poor = poor || twisted(b);
    std::vector<int> slots;
    if (!poor) return slots;
    // Twisted points come first, then the rest with a positive score, each group in ranked order,
    // up to six slots in all.
    for (const FeaturePointBlame& b : ranked)
        if (twisted(b) && slots.size() < 6) slots.push_back(b.slot);
    for (const FeaturePointBlame& b : ranked)
        if (!twisted(b) && b.score > 0.0 && slots.size() < 6) slots.push_back(b.slot);
    return slots;
}

std::string SlotList(const std::vector<int>& slots) {
    std::string text;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i > 0) text += i + 1 == slots.size() ? " and " : ", ";
        text += std::to_string(slots[i] + 1);
    }
    return text;
}
