#include "crossparam/common/patch_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh/mesh_patch.h"
#include "wire/wire_meshes.h"
#include "wire/wire_network.h"

namespace {

// A patch over a grid mesh whose parameters fold back past u = 30 (the strip beyond lies over the
// one before it, so points have two faces at distance 0, and without jitter mirrored faces tie at
// every distance), with images that tell every face apart.
struct FoldedPatch {
    KMeshPatch mesh;
    WirePatch patch;

    explicit FoldedPatch(double jitter) {
        wiretest::MakeGrid(mesh, 41, 23, jitter);
        for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
            n->m_sourceCoord[0] = n->m_coord[0];
            n->m_sourceCoord[1] = n->m_coord[1];
            n->m_sourceCoord[2] = 0.01 * n->m_coord[0] * n->m_coord[1];
        }
        for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
            patch.m_faceList->AddTail(f);
            f->EnsureCornerArrays();
            for (int k = 1; k <= 3; ++k) {
                const double x = f->GetNode(k)->m_coord[0], y = f->GetNode(k)->m_coord[1];
                f->m_cornerU[k - 1] = x > 30.0 ? 60.0 - x : x;
                f->m_cornerV[k - 1] = y * (1.0 + 0.02 * y);
            }
        }
    }
    ~FoldedPatch() { patch.m_faceList->RemoveAll(); }
};

// Points inside, on the lattice, between and outside the parameter box, and far away.
std::vector<std::array<double, 3>> Queries() {
    std::vector<std::array<double, 3>> points;
    for (double u = -17.3; u < 50.0; u += 2.37)
        for (double v = -9.1; v < 45.0; v += 1.93) points.push_back({u, v, 0.0});
    for (int i = 0; i <= 40; i += 5)
        for (int j = 0; j <= 22; j += 4) points.push_back({double(i), j * (1.0 + 0.02 * j), 0.0});
    for (const auto& p : std::vector<std::array<double, 3>>{{1e6, 3.0, 0}, {-4e5, -7e5, 0}, {29.5, 1e4, 0}})
        points.push_back(p);
    return points;
}

}  // namespace

// The grid search must pick the very face (and point) a scan of the face list picks: the nearest,
// the first in list order among equals.
TEST(NearestFacePoint, GridSearchPicksWhatAScanOfTheFacesPicks) {
    for (double jitter : {0.0, 0.6}) {
        FoldedPatch withGrid(jitter), scanned(jitter);
        withGrid.patch.BuildGrid();
        ASSERT_TRUE(withGrid.patch.m_bGridFinite);
        int compared = 0;
        for (const auto& uv : Queries()) {
            double a[3], b[3];
            ASSERT_TRUE(NearestFacePoint(&withGrid.patch, uv.data(), a));
            ASSERT_TRUE(NearestFacePoint(&scanned.patch, uv.data(), b));
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(a[c], b[c]) << "jitter " << jitter << " at (" << uv[0] << ", " << uv[1] << ")";
            ++compared;
        }
        EXPECT_GT(compared, 800);
    }
}

TEST(NearestFacePoint, NonFiniteParametersFallBackToTheScan) {
    FoldedPatch withGrid(0.3), scanned(0.3);
    for (FoldedPatch* p : {&withGrid, &scanned}) {
        auto* f = static_cast<KMeshFace*>(p->patch.m_faceList->GetHead());
        f->m_cornerU[0] = std::numeric_limits<double>::infinity();
    }
    withGrid.patch.BuildGrid();
    EXPECT_FALSE(withGrid.patch.m_bGridFinite);
    for (const auto& uv : Queries()) {
        double a[3], b[3];
        ASSERT_TRUE(NearestFacePoint(&withGrid.patch, uv.data(), a));
        ASSERT_TRUE(NearestFacePoint(&scanned.patch, uv.data(), b));
        for (int c = 0; c < 3; ++c) ASSERT_EQ(a[c], b[c]);
    }
    const double nan[3] = {std::nan(""), 0.0, 0.0};
    double out[3];
    EXPECT_FALSE(NearestFacePoint(&withGrid.patch, nan, out));
}

// Points just off the patch's border still land on it within the side tolerance, on either side
// and at any scale of the parameters; points farther off do not.
TEST(LocateInGrid, SideToleranceHoldsJustOutsideTheBorder) {
    for (double scale : {1.0, 1e4}) {
        FoldedPatch p(0.0);
        for (KMeshFace* f : Items<KMeshFace>(*p.patch.m_faceList))
            for (int k = 0; k < 3; ++k) {
                f->m_cornerU[k] *= scale;
                f->m_cornerV[k] *= scale;
            }
        p.patch.BuildGrid();
        const double vMax = 22.0 * (1.0 + 0.02 * 22.0) * scale;
        struct Case {
            double u, v;
            bool located;
        };
        const Case cases[] = {{-0.6e-5, 3.3 * scale, true},       {-3e-5, 3.3 * scale, false},
                              {7.7 * scale, -0.9e-5, true},       {7.7 * scale, -2.5e-5, false},
                              {5.1 * scale, vMax + 0.5e-5, true}, {5.1 * scale, vMax + 4e-5, false}};
        for (const Case& c : cases) {
            const double uv[3] = {c.u, c.v, 0.0};
            double out[3];
            EXPECT_EQ(LocateInGrid(&p.patch, uv, out), c.located) << scale << ": " << c.u << ", " << c.v;
        }
    }
}
