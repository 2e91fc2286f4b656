// The refinement stage on a pair built in code with a known map: a sphere and a smoothly deformed
// sphere of another tessellation. The true image of a node of model 1 is the point of model 2
// nearest to its deformed position.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "crossparam/refine/map_refinement.h"
#include "mesh/mesh_patch.h"
#include "support/known_map_pair.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

namespace {

// A turn about the y axis, a uniform scale and a gentle stretch along x: the map of least
// distortion is then close to the true one.
KnownMapPair::P Deform(const KnownMapPair::P& p) {
    const double angle = 0.3, c = std::cos(angle), s = std::sin(angle);
    return {1.25 * (c * p[0] + s * p[2]), 1.2 * p[1], 1.2 * (-s * p[0] + c * p[2])};
}

struct Pair : KnownMapPair {
    Pair() : KnownMapPair(Deform) {}

    // Moves every free image by a deterministic tangent jolt of about `size`, back onto t.
    void Shake(double size) {
        SurfaceLocator locator(t);
        unsigned state = 777u;
        auto rnd = [&] {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / double(1u << 24) - 0.5;
        };
        for (size_t i = 12; i < nodes.size(); ++i) {
            double x[3], point[3], normal[3];
            for (int c = 0; c < 3; ++c) x[c] = nodes[i]->m_mappedCoord[c] + 2 * size * rnd();
            locator.Nearest(x, point, normal);
            for (int c = 0; c < 3; ++c) nodes[i]->m_mappedCoord[c] = point[c];
        }
    }

    double FarthestImageFromModel2() const {
        KMeshPatch images;
        for (const KMeshNode* n : nodes) images.AddNode(n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]);
        return MaxDistanceToSurface(images, t);
    }
};

TEST(MapRefinement, ShakenMapComesBackTowardsTheTruthWithoutFoldsAndFeaturePointsStay) {
    Pair pair;
    pair.Shake(0.06);  // about half an edge of model 1
    const double errorBefore = pair.MeanError();
    std::vector<std::array<double, 3>> features;
    for (const KMeshNode* n : pair.fixed) features.push_back({n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]});

    // The passes on their own: the warp start would begin at the truth here (the deformation is
    // affine).
    MapRefinementOptions passesOnly;
    passesOnly.warpStart = false;
    const MapRefinementResult r = RefineMap(&pair.s, &pair.t, pair.triangles, pair.fixed, passesOnly);
    ASSERT_TRUE(r.ran);
    EXPECT_FALSE(r.keptInput);
    EXPECT_GT(r.movedNodes, 0);
    EXPECT_LT(pair.MeanError(), 0.5 * errorBefore);
    const MapFigures after = MeasureMap(pair.triangles, pair.t);
    EXPECT_EQ(after.foldovers, 0);
    EXPECT_EQ(after.degenerate, 0);
    EXPECT_EQ(after.foldovers, r.after.foldovers);
    EXPECT_LT(r.after.symmetricDirichlet, r.before.symmetricDirichlet);
    EXPECT_LT(r.after.stretch, r.before.stretch);
    for (size_t k = 0; k < pair.fixed.size(); ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pair.fixed[k]->m_mappedCoord[c], features[k][c]);
    // Every image stays on model 2.
    EXPECT_LT(pair.FarthestImageFromModel2(), 1e-9);
}

TEST(MapRefinement, PlantedFoldIsRemoved) {
    Pair pair;
    // A node's image pushed across its ring, through a neighbour's image and as far again.
    KMeshNode* v = pair.nodes[100];
    KMeshNode* w = v->m_edgeList.IsEmpty() ? nullptr
                                           : static_cast<KMeshEdge*>(v->m_edgeList.GetHead())->GetOtherNode(v);
    ASSERT_NE(w, nullptr);
    SurfaceLocator locator(pair.t);
    double x[3], point[3], normal[3];
    for (int c = 0; c < 3; ++c) x[c] = 2.6 * w->m_mappedCoord[c] - 1.6 * v->m_mappedCoord[c];
    locator.Nearest(x, point, normal);
    for (int c = 0; c < 3; ++c) v->m_mappedCoord[c] = point[c];
    ASSERT_GT(MeasureMap(pair.triangles, pair.t).foldovers, 0);

    MapRefinementOptions passesOnly;
    passesOnly.warpStart = false;
    const MapRefinementResult r = RefineMap(&pair.s, &pair.t, pair.triangles, pair.fixed, passesOnly);
    EXPECT_GT(r.before.foldovers, 0);
    EXPECT_EQ(r.after.foldovers, 0);
    EXPECT_EQ(MeasureMap(pair.triangles, pair.t).foldovers, 0);
}

// Over a sharp valley a point can be as near to one side as to the other, and which side a
// judge of the map takes is a matter of rounding: a triangle there that faces against either
// side counts as folded.
TEST(MapRefinement, TriangleOverAValleyFacingAgainstEitherSideIsFolded) {
    // Model 2: the valley z = 2|y| over [-2, 2]^2, its crease along the x axis.
    std::vector<shapes::Vec3> points;
    std::vector<int> tris;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) points.push_back({i - 2.0, j - 2.0, 2.0 * std::fabs(j - 2.0)});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int a = 5 * i + j, b = a + 5, c = b + 1, d = a + 1;
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    KMeshPatch t;
    shapes::BuildFromTriangles(t, points, tris);
    // Two image triangles centred right above the crease, tilted towards one side each (they
    // face along the other side).
    KMeshPatch s;
    std::vector<std::array<KMeshNode*, 3>> triangles;
    for (const double side : {1.0, -1.0}) {
        const double x0 = side, dz = 1.0 / std::hypot(0.2, 1.0), dy = -0.2 * side * dz;
        const double corner[3][3] = {{x0 - 0.3, -0.2 * dy, 1 - 0.2 * dz},
                                     {x0 + 0.3, -0.2 * dy, 1 - 0.2 * dz},
                                     {x0, 0.4 * dy, 1 + 0.4 * dz}};
        std::array<KMeshNode*, 3> tri;
        for (int k = 0; k < 3; ++k) {
            // Corners listed so that the image faces along (0, side, 0.2).
            const double* q = corner[side > 0 ? (3 - k) % 3 : k];
            tri[k] = s.AddNode(q[0], q[1], 0.0);
            for (int c = 0; c < 3; ++c) tri[k]->m_mappedCoord[c] = q[c];
            for (int c = 0; c < 3; ++c) tri[k]->m_sourceCoord[c] = tri[k]->m_coord[c];
        }
        triangles.push_back(tri);
    }
    EXPECT_EQ(MeasureMap(triangles, t).foldovers, 2);
}

}  // namespace
