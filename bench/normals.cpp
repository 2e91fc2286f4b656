// Find Normals on one million points sampled from a torus (with a little noise), side by side with
//   normals-vs-ann: ANN's own kd-tree build and the 21-nearest-neighbour query of every point on
//     the same points, alone. The ratio shows what the covariance and eigen work adds.
//   normals-vs-nanoflann: the same tree build and queries by nanoflann (reported only: what the
//     choice of ANN costs next to a newer kd-tree).
// A run takes tens of seconds: ours and ANN alone run twice each, taking turns; nanoflann once.
#include <ANN/ANN.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nanoflann.hpp>
#include <random>
#include <vector>

#include "bench_util.h"
#include "mesh/mesh_patch.h"
#include "pointset/point_set_commands.h"

namespace {

constexpr int kPointNum = 1000000;
constexpr int kK = kNormalNeighbourNum;

struct Cloud {
    std::vector<double> xyz;
    size_t kdtree_get_point_count() const { return xyz.size() / 3; }
    double kdtree_get_pt(size_t i, size_t d) const { return xyz[3 * i + d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

std::vector<double> TorusPoints(int n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::normal_distribution<double> noise(0, 1e-4);
    std::vector<double> xyz;
    xyz.reserve(3 * size_t(n));
    for (int i = 0; i < n; ++i) {
        double u = angle(rng), v = angle(rng), r = 1 + 0.4 * std::cos(v);
        xyz.push_back(r * std::cos(u) + noise(rng));
        xyz.push_back(r * std::sin(u) + noise(rng));
        xyz.push_back(0.4 * std::sin(v) + noise(rng));
    }
    return xyz;
}

// Keeps the optimiser from dropping the queries.
volatile double g_sink = 0;

}  // namespace

int main() {
    const std::vector<double> xyz = TorusPoints(kPointNum);
    KMeshPatch patch;
    for (int i = 0; i < kPointNum; ++i) patch.AddNode(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);

    ANNpointArray pts = annAllocPts(kPointNum, 3);
    for (int i = 0; i < kPointNum; ++i)
        for (int d = 0; d < 3; ++d) pts[i][d] = xyz[3 * i + d];
    auto annAlone = [&] {
        auto* tree = new ANNkd_tree(pts, kPointNum, 3, 1, ANN_KD_SUGGEST);
        ANNidx idx[kK];
        ANNdist dist[kK];
        double sum = 0;
        for (int i = 0; i < kPointNum; ++i) {
            tree->annkSearch(pts[i], kK, idx, dist, 0.0);
            sum += dist[kK - 1];
        }
        g_sink = sum;
        delete tree;
    };
    // Ours and ANN alone take turns, twice, so that both see the same state of the machine; the
    // better run of each counts.
    const bench::Pair best = bench::BestAlternating([&] { EstimateNormals(&patch); }, annAlone, 2);
    const double ours = best.ours, ann = best.peer;
    annDeallocPts(pts);
    annClose();

    Cloud cloud{xyz};
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3>;
    const double flann = bench::BestSeconds(
        [&] {
            Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
            tree.buildIndex();
            uint32_t idx[kK];
            double dist[kK];
            double sum = 0;
            for (int i = 0; i < kPointNum; ++i) {
                tree.knnSearch(&cloud.xyz[3 * size_t(i)], kK, idx, dist);
                sum += dist[kK - 1];
            }
            g_sink = sum;
        },
        1);

    bench::PrintComparison("normals-vs-ann", ours, ann);
    bench::PrintComparison("normals-vs-nanoflann", ours, flann);
    std::printf("# ann-vs-nanoflann ratio=%.3f\n", flann > 0 ? ann / flann : 0.0);
    return 0;
}
