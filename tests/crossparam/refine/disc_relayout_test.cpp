// Laying discs of the base domain out again, on a pair whose map is known exactly: an icosphere and
// a turned, scaled copy of it with the same nodes, cut along the icosahedron's edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "crossparam/refine/disc_relayout.h"
#include "mesh/mesh_patch.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

namespace {

void Similar(const double p[3], double out[3]) {
    const double angle = 0.7, c = std::cos(angle), s = std::sin(angle);
    out[0] = 1.3 * (c * p[0] - s * p[1]);
    out[1] = 1.3 * (s * p[0] + c * p[1]);
    out[2] = 1.3 * p[2];
}

// The fewest-edge chain from a to b: along an edge of the subdivided icosahedron it is the
// straight one.
std::vector<int> Chain(const std::vector<KMeshNode*>& nodes, int a, int b) {
    std::vector<int> from(nodes.size(), -1);
    std::deque<int> queue{a};
    from[a] = a;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        for (KMeshEdge* e : Items<KMeshEdge>(nodes[v]->m_edgeList)) {
            const int w = e->GetOtherNode(nodes[v])->m_nIndex - 1;
            if (from[w] == -1) from[w] = v, queue.push_back(w);
        }
    }
    std::vector<int> chain{b};
    while (chain.back() != a) chain.push_back(from[chain.back()]);
    return {chain.rbegin(), chain.rend()};
}

struct Pair {
    KMeshPatch s, t;
    std::vector<KMeshNode*> nodesS, nodesT;
    BaseDomainNodes domain;

    Pair() {
        shapes::MakeIcosphere(s, 3);
        shapes::MakeIcosphere(t, 3);
        for (KMeshNode* n : Items<KMeshNode>(s.m_nodeList)) nodesS.push_back(n);
        for (KMeshNode* n : Items<KMeshNode>(t.m_nodeList)) {
            double d[3];
            Similar(n->m_coord, d);
            for (int c = 0; c < 3; ++c) n->m_coord[c] = d[c];
            nodesT.push_back(n);
        }
        for (size_t i = 0; i < nodesS.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                nodesS[i]->m_sourceCoord[c] = nodesS[i]->m_coord[c];
                nodesS[i]->m_mappedCoord[c] = nodesT[i]->m_coord[c];
            }
        // The icosahedron's twelve corners come first; its thirty edges are the paths.
        for (int k = 0; k < 12; ++k) {
            domain.features[0].push_back(nodesS[k]);
            domain.features[1].push_back(nodesT[k]);
        }
        for (int a = 0; a < 12; ++a)
            for (int b = a + 1; b < 12; ++b) {
                const std::vector<int> chain = Chain(nodesS, a, b);
                if (chain.size() != 9) continue;  // not neighbours
                domain.paths[0].emplace_back();
                domain.paths[1].emplace_back();
                for (int v : chain) {
                    domain.paths[0].back().push_back(nodesS[v]);
                    domain.paths[1].back().push_back(nodesT[v]);
                }
            }
    }

    double Error(size_t i) const {
        return std::hypot(nodesS[i]->m_mappedCoord[0] - nodesT[i]->m_coord[0],
                          nodesS[i]->m_mappedCoord[1] - nodesT[i]->m_coord[1],
                          nodesS[i]->m_mappedCoord[2] - nodesT[i]->m_coord[2]);
    }
};

TEST(DiscRelayout, TwistAroundTwoFeaturePointsIsUndoneAndTheBorderKept) {
    Pair pair;
    ASSERT_EQ(pair.domain.paths[0].size(), 30u);
    DiscRelayout relayout(&pair.s, &pair.t, pair.domain);
    ASSERT_TRUE(relayout.Usable());
    EXPECT_EQ(relayout.Edges().size(), 30u);
    const int a = relayout.Edges()[0].first, b = relayout.Edges()[0].second;
    std::vector<int> patches;
    std::vector<KMeshNode*> inner;
    ASSERT_TRUE(relayout.Disc(a, b, patches, inner));
    EXPECT_EQ(patches.size(), 8u);  // five faces around each corner, two of them shared

    // Every inner image turned about the axis through a's image, by an angle that fades out
    // towards the border, and put back on model 2.
    SurfaceLocator locator(pair.t);
    const KMeshNode* centre = pair.nodesT[a];
    std::vector<std::array<double, 3>> border;
    std::vector<char> isInner(pair.nodesS.size(), 0);
    for (KMeshNode* n : inner) isInner[n->m_nIndex - 1] = 1;
    for (size_t i = 0; i < pair.nodesS.size(); ++i) {
        double* x = pair.nodesS[i]->m_mappedCoord;
        if (!isInner[i] || static_cast<int>(i) == a || static_cast<int>(i) == b) {
            border.push_back({x[0], x[1], x[2]});
            continue;
        }
        const double* o = centre->m_coord;
        const double r = std::hypot(x[0] - o[0], x[1] - o[1], x[2] - o[2]);
        const double angle = 1.2 * std::max(0.0, 1.0 - r / 1.3);
        // Turn about the centre's direction from the sphere's middle.
        const double len = std::hypot(o[0], o[1], o[2]);
        const double u[3] = {o[0] / len, o[1] / len, o[2] / len};
        const double c = std::cos(angle), s = std::sin(angle), d = u[0] * x[0] + u[1] * x[1] + u[2] * x[2];
        const double cross[3] = {u[1] * x[2] - u[2] * x[1], u[2] * x[0] - u[0] * x[2], u[0] * x[1] - u[1] * x[0]};
        double turned[3], point[3], normal[3];
        for (int k = 0; k < 3; ++k) turned[k] = x[k] * c + cross[k] * s + u[k] * d * (1 - c);
        locator.Nearest(turned, point, normal);
        for (int k = 0; k < 3; ++k) x[k] = point[k];
    }
    double worst = 0.0;
    for (KMeshNode* n : inner) worst = std::max(worst, pair.Error(n->m_nIndex - 1));
    ASSERT_GT(worst, 0.1);

    EXPECT_EQ(relayout.Relay(a, b), static_cast<int>(inner.size()) - 2);
    // Over similar discs both layouts agree: the exact map comes back.
    for (KMeshNode* n : inner) EXPECT_LT(pair.Error(n->m_nIndex - 1), 1e-9);
    // Nothing outside the disc moved, and neither did a and b.
    size_t k = 0;
    for (size_t i = 0; i < pair.nodesS.size(); ++i) {
        if (isInner[i] && static_cast<int>(i) != a && static_cast<int>(i) != b) continue;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pair.nodesS[i]->m_mappedCoord[c], border[k][c]);
        ++k;
    }
}

}  // namespace
