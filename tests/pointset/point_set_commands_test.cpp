/*
 * Tests the point-set commands against cases whose answers are known. JacobiEigen3 is checked on
 * random and diagonal symmetric 3x3 matrices. EstimateNormals is checked on planar clouds, on
 * non-finite points, on clouds that are too small and on the sample meshes. ShiftToOrigin and
 * RotateModel are checked on a two-triangle strip and on single nodes. Each test builds its own
 * KMeshPatch, so no state passes between tests, and the sample test skips when
 * KELVARINO_SAMPLES_DIR holds no .obj model.
 */
#include "pointset/point_set_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mesh/mesh_patch.h"

namespace {

// Dot product of two 3-vectors, used for the unit-length, orthogonality and normal-agreement
// checks; both pointers must reach three doubles.
double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(JacobiEigen3, DecomposesRandomSymmetricMatrices) {
    // The fixed seed gives the same 50 matrices on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int trial = 0; trial < 50; ++trial) {
        double m[3][3], a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c <= r; ++c) m[r][c] = m[c][r] = u(rng);
        // The checks below read only m, so they hold whatever JacobiEigen3 leaves in a.
        std::memcpy(a, m, sizeof m);
        double v[3][3], d[3];
        ASSERT_TRUE(JacobiEigen3(a, v, d, 1e-10));
        for (int k = 0; k < 3; ++k) {
            // Column k of v is the eigenvector for d[k]: it must have unit length and satisfy m
            // times col equals d[k] times col, row by row.
            double col[3] = {v[0][k], v[1][k], v[2][k]};
            EXPECT_NEAR(Dot(col, col), 1.0, 1e-9);
            for (int r = 0; r < 3; ++r) {
                double mv = m[r][0] * col[0] + m[r][1] * col[1] + m[r][2] * col[2];
                EXPECT_NEAR(mv, d[k] * col[r], 1e-7);
            }
            // Only pairs with l > k are compared, so each pair of columns is checked once.
            for (int l = k + 1; l < 3; ++l) {
                double other[3] = {v[0][l], v[1][l], v[2][l]};
                EXPECT_NEAR(Dot(col, other), 0.0, 1e-9);
            }
        }
    }
}

TEST(JacobiEigen3, DiagonalMatrixNeedsNoRotation) {
    double a[3][3] = {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}};
    double v[3][3], d[3];
    // The input is already diagonal, so exact equality is expected: eigenvalues come back in
    // diagonal order and the columns of v stay the identity.
    ASSERT_TRUE(JacobiEigen3(a, v, d, 1e-6));
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[1], -1);
    EXPECT_EQ(d[2], 2);
    EXPECT_EQ(v[0][0], 1);
    EXPECT_EQ(v[1][1], 1);
}

TEST(EstimateNormals, PlanePointsGetTheAxisNormal) {
    KMeshPatch patch;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // These are 500 random points on z = 0, so every normal must be plus or minus z; the sign is
    // not checked.
    for (int i = 0; i < 500; ++i) patch.AddNode(u(rng), u(rng), 0.0);
    ASSERT_TRUE(EstimateNormals(&patch));
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        EXPECT_NEAR(n->m_normal[0], 0.0, 1e-9);
        EXPECT_NEAR(n->m_normal[1], 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(n->m_normal[2]), 1.0, 1e-9);
    }
    // A tilted plane: normals follow it.
    KMeshPatch tilted;
    // This is the unit normal of the plane x + y + z = 5 that the nodes below lie on; for example,
    // s = 0.2 and t = -0.5 give z = 5.3.
    const double nrm[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    for (int i = 0; i < 300; ++i) {
        double s = u(rng), t = u(rng);
        tilted.AddNode(s, t, -s - t + 5);
    }
    ASSERT_TRUE(EstimateNormals(&tilted));
    for (KMeshNode* n : Items<KMeshNode>(tilted.m_nodeList))
        EXPECT_NEAR(std::fabs(Dot(n->m_normal, nrm)), 1, 1e-9);
}

// Points with a coordinate that is not finite (readers take "nan", "inf", "1e999") stay out of the
// search and get the zero normal; the others are estimated as usual.
TEST(EstimateNormals, NonFinitePointsGetNoNormal) {
    KMeshPatch patch;
    // These are 30 finite points on a 6 by 5 grid in z = 0.
    for (int i = 0; i < 30; ++i) patch.AddNode(i % 6, i / 6, 0);
    const double bad[][3] = {{NAN, 0, 0}, {0, INFINITY, 0}, {0, 0, -INFINITY}};
    std::vector<KMeshNode*> unusable;
    for (const auto& p : bad) {
        unusable.push_back(patch.AddNode(p[0], p[1], p[2]));
        // The preset 7 shows that the zero normal is actually written, not left over from before.
        unusable.back()->m_normal[0] = 7;
    }
    ASSERT_TRUE(EstimateNormals(&patch));
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        const bool isBad = std::find(unusable.begin(), unusable.end(), n) != unusable.end();
        EXPECT_NEAR(std::fabs(n->m_normal[2]), isBad ? 0.0 : 1.0, 1e-9);
        if (isBad) {
            EXPECT_EQ(n->m_normal[0], 0.0);
        }
    }
    // Fewer than 21 usable points: nothing changes.
    KMeshPatch few;
    // This gives 21 nodes in all, but the NaN node leaves only 20 usable ones, so the call fails
    // and the preset 7 survives.
    for (int i = 0; i < 20; ++i) few.AddNode(i, 0, 0);
    KMeshNode* nanNode = few.AddNode(NAN, 0, 0);
    nanNode->m_normal[1] = 7;
    EXPECT_FALSE(EstimateNormals(&few));
    EXPECT_EQ(nanNode->m_normal[1], 7);
}

TEST(EstimateNormals, TooFewPointsChangeNothing) {
    KMeshPatch patch;
    // Each node carries the marker 7 in its y component; the node count is one short of
    // kNormalNeighbourNum.
    for (int i = 0; i < kNormalNeighbourNum - 1; ++i) patch.AddNode(i, 0, 0)->m_normal[1] = 7;
    EXPECT_FALSE(EstimateNormals(&patch));
    EXPECT_FALSE(EstimateNormals(nullptr));
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) EXPECT_EQ(n->m_normal[1], 7);
    patch.AddNode(0, 1, 0);  // exactly 21 is enough
    EXPECT_TRUE(EstimateNormals(&patch));
}

// Sample meshes: the estimated normal lies nearer the mesh normal line than the tangent plane
// (within 45 degrees, either sign) at 95% of all sample vertices. Coarse models with thin parts
// (legs, horns) fall a little below on their own, where 21 neighbours reach across the part, so
// each single model only has to reach 90%.
TEST(EstimateNormals, AgreeWithMeshNormalsOnSamples) {
    const std::filesystem::path dir = KELVARINO_SAMPLES_DIR;
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no sample folder";
    long long agreeAll = 0, totalAll = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".obj") continue;
        const std::string path = entry.path().string();
        KMeshPatch patch;
        ASSERT_TRUE(patch.InputOBJFile(path.c_str()));
        std::vector<std::array<double, 3>> meshNormals;
        // The normals InputOBJFile left on the nodes are saved before EstimateNormals overwrites
        // them. They are matched back by list position i, which relies on the node order staying
        // the same.
        for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList))
            meshNormals.push_back({n->m_normal[0], n->m_normal[1], n->m_normal[2]});
        ASSERT_TRUE(EstimateNormals(&patch));
        int agree = 0, i = 0;
        for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList))
            if (std::fabs(Dot(n->m_normal, meshNormals[i++].data())) >= std::cos(M_PI / 4)) ++agree;
        EXPECT_GE(double(agree) / patch.GetNodeCount(), 0.90) << path;
        agreeAll += agree;
        totalAll += patch.GetNodeCount();
    }
    if (totalAll == 0) GTEST_SKIP() << "no sample model";
    EXPECT_GE(double(agreeAll) / totalAll, 0.95);
}

// Two triangles with centroid (1, 2, 3).
void BuildStrip(KMeshPatch& patch) {
    patch.AddNode(0, 1, 3);
    patch.AddNode(2, 1, 3);
    patch.AddNode(2, 3, 3);
    patch.AddNode(0, 3, 3);
    // These are the corner lists of the triangles 0-1-2 and 0-2-3 over the square's four nodes,
    // three corners each.
    const int corners[] = {0, 1, 2, 0, 2, 3};
    const int counts[] = {3, 3};
    patch.BuildTopology(corners, counts, 2);
}

TEST(ShiftToOrigin, MovesCentroidAndKeepsPlanes) {
    KMeshPatch patch;
    BuildStrip(patch);
    auto* face = static_cast<KMeshFace*>(patch.m_faceList.GetHead());
    double plane[4];
    std::memcpy(plane, face->m_plane, sizeof plane);
    ASSERT_TRUE(ShiftToOrigin(&patch));
    auto* first = static_cast<KMeshNode*>(patch.m_nodeList.GetHead());
    // The first node (0, 1, 3) minus the centroid (1, 2, 3) gives (-1, -1, 0).
    EXPECT_DOUBLE_EQ(first->m_coord[0], -1);
    EXPECT_DOUBLE_EQ(first->m_coord[1], -1);
    EXPECT_DOUBLE_EQ(first->m_coord[2], 0);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(face->m_plane[r], plane[r]);

    KMeshPatch empty;
    EXPECT_FALSE(ShiftToOrigin(&empty));
    EXPECT_FALSE(ShiftToOrigin(nullptr));
}

TEST(RotateModel, UsesTheViewsDegreeFactor) {
    KMeshPatch patch;
    BuildStrip(patch);
    // This extra node has no face; its path under the first rotation angle is traced below.
    patch.AddNode(1, 0, 0);
    RotateModel(&patch, 0, 0);
    auto* face = static_cast<KMeshFace*>(patch.m_faceList.GetHead());
    EXPECT_NEAR(face->m_plane[2], 1.0, 1e-12);  // recomputed, unchanged
    RotateModel(&patch, 90, 0);
    auto* last = static_cast<KMeshNode*>(patch.m_nodeList.GetTail());
    // The angle is 90 times the factor per degree that RotateModel is expected to use. The first
    // angle turns (1, 0, 0) to (cos a, 0, -sin a), a turn about y.
    const double a = 90 * 0.01747310703;
    EXPECT_DOUBLE_EQ(last->m_coord[0], std::cos(a));
    EXPECT_DOUBLE_EQ(last->m_coord[1], 0);
    EXPECT_DOUBLE_EQ(last->m_coord[2], -std::sin(a));
    EXPECT_GT(std::fabs(last->m_coord[0]), 1e-4);  // not exactly a quarter turn
    // Planes follow the rotation: the strip's normal (0, 0, 1) turns with it.
    EXPECT_NEAR(face->m_plane[0], std::sin(a), 1e-12);
    EXPECT_NEAR(face->m_plane[2], std::cos(a), 1e-12);
    // x after y: a point on the y axis only feels the x rotation.
    KMeshPatch single;
    KMeshNode* n = single.AddNode(0, 1, 0);
    RotateModel(&single, 30, 20);
    // The 20 of the second angle alone moves the node, taking (0, 1, 0) to (0, cos b, sin b).
    const double b = 20 * 0.01747310703;
    EXPECT_NEAR(n->m_coord[1], std::cos(b), 1e-15);
    EXPECT_NEAR(n->m_coord[2], std::sin(b), 1e-15);
}

}  // namespace
