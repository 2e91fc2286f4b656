/*
 * Checks the plane builders, barycentric weights, point-to-segment distance, 2D point-in-triangle
 * test, corner angle and pivoting 2x2 solver. The inputs are hand-worked examples, random points
 * and degenerate cases such as collinear or coincident points and singular matrices. PlaneValue
 * gives a point's signed distance from a plane with a unit normal, so a value near zero means the
 * point lies on it.
 */
#include "kernel/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

double PlaneValue(double a, double b, double c, double d, const double P[3]) {
    return a * P[0] + b * P[1] + c * P[2] + d;
}

}  // namespace

TEST(Geometry, PlaneFromThreePointsNormalisesAndContainsThePoints) {
    const double xs[3] = {1, 4, 2}, ys[3] = {0, 1, 5}, zs[3] = {2, -1, 3};
    double a, b, c, d;
    ASSERT_TRUE(PlaneFromThreePoints(xs, ys, zs, a, b, c, d));
    EXPECT_NEAR(a * a + b * b + c * c, 1.0, 1e-12);
    for (int k = 0; k < 3; ++k) {
        const double P[3] = {xs[k], ys[k], zs[k]};
        EXPECT_NEAR(PlaneValue(a, b, c, d, P), 0.0, 1e-12);
    }
    // Orientation: (a, b, c) follows (P1 - P0) x (P2 - P0).
    const double u[3] = {3, 1, -3}, v[3] = {1, 5, 1};
    // u = P1 - P0 and v = P2 - P0, so n = (16, -6, 14); a positive dot product means the returned
    // normal points the same way.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    EXPECT_GT(a * n[0] + b * n[1] + c * n[2], 0.0);
}

TEST(Geometry, DegeneratePlanesReturnFalseWithTheRawValues) {
    const double xs[3] = {0, 1, 2}, ys[3] = {0, 1, 2}, zs[3] = {0, 1, 2};  // collinear
    // Preset to 9 so the zeros checked below show the outputs were written even though the call
    // fails.
    double a = 9, b = 9, c = 9, d = 9;
    EXPECT_FALSE(PlaneFromThreePoints(xs, ys, zs, a, b, c, d));
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(d, 0.0);

    const double P[3] = {1, 2, 3}, Q[3] = {2, 4, 6};
    // Q - P is (1, 2, 3), the same as the direction, so no plane is fixed.
    EXPECT_FALSE(PlaneThroughSegment(P, Q, 1, 2, 3, a, b, c, d));  // direction along PQ
    EXPECT_FALSE(PlaneThroughSegment(P, P, 0, 0, 1, a, b, c, d));  // P = Q
}

TEST(Geometry, PlaneThroughSegmentContainsTheSegmentAndTheDirection) {
    const double P[3] = {1, -2, 0.5}, Q[3] = {3, 1, 2};
    const double l = 0.3, m = -1, n = 2;
    double a, b, c, d;
    ASSERT_TRUE(PlaneThroughSegment(P, Q, l, m, n, a, b, c, d));
    EXPECT_NEAR(a * a + b * b + c * c, 1.0, 1e-12);
    EXPECT_NEAR(PlaneValue(a, b, c, d, P), 0.0, 1e-12);
    EXPECT_NEAR(PlaneValue(a, b, c, d, Q), 0.0, 1e-12);
    EXPECT_NEAR(a * l + b * m + c * n, 0.0, 1e-12);
}

TEST(Geometry, BarycentricWeightsOnKnownPoints) {
    const double A[3] = {0, 0, 0}, B[3] = {2, 0, 0}, C[3] = {0, 3, 1};
    struct Case {
        double wa, wb, wc;
    };
    for (Case k : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}, Case{0, 0.5, 0.5}, Case{0.2, 0.3, 0.5},
                   Case{0.5, 0, 0.5}}) {
        double P[3];
        // P is built from the expected weights, e.g. (0, 0.5, 0.5) gives the midpoint of BC, (1,
        // 1.5, 0.5), so recovering them checks the inversion.
        for (int i = 0; i < 3; ++i) P[i] = k.wa * A[i] + k.wb * B[i] + k.wc * C[i];
        double wa, wb, wc;
        BarycentricWeights(A, B, C, P, wa, wb, wc);
        EXPECT_NEAR(wa, k.wa, 1e-12);
        EXPECT_NEAR(wb, k.wb, 1e-12);
        EXPECT_NEAR(wc, k.wc, 1e-12);
    }
}

TEST(Geometry, BarycentricWeightsAreAlwaysAPartitionOfUnity) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-10, 10);
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 1, 0};
    // With line the third corner lies on AB; with same it coincides with A.
    const double line[3] = {2, 0, 0}, same[3] = {0, 0, 0};  // degenerate triangles
    for (int t = 0; t < 200; ++t) {
        const double P[3] = {u(rng), u(rng), u(rng)};
        for (const double* third : {C, line, same}) {
            double wa, wb, wc;
            BarycentricWeights(A, B, third, P, wa, wb, wc);
            ASSERT_TRUE(std::isfinite(wa) && std::isfinite(wb) && std::isfinite(wc));
            // P ranges over a 20-unit cube, mostly off the triangle and its plane, yet every point
            // must still map to non-negative weights summing to one.
            EXPECT_GE(wa, 0.0);
            EXPECT_GE(wb, 0.0);
            EXPECT_GE(wc, 0.0);
            EXPECT_NEAR(wa + wb + wc, 1.0, 1e-12);
        }
    }
}

TEST(Geometry, DistanceToSegmentRegions) {
    const double S0[3] = {0, 0, 0}, S1[3] = {4, 0, 0};
    struct Case {
        double p[3];
        double dist;
    };
    // Before S0, (-3, 4) from the origin is 5; past S1, (3, 0, 4) from S1 is 5; over the middle
    // the perpendicular (0, 3, 4) is 5; (4, 1, 0) sits 1 above S1; (1, 0, 0) lies on the segment.
    for (const Case& k : {Case{{-3, 4, 0}, 5}, Case{{7, 0, 4}, 5}, Case{{2, 3, 4}, 5}, Case{{4, 1, 0}, 1},
                          Case{{1, 0, 0}, 0}}) {
        EXPECT_NEAR(DistanceToSegment(k.p, S0, S1), k.dist, 1e-12);
        EXPECT_NEAR(DistanceToSegment(k.p, S1, S0), k.dist, 1e-12);
    }
    const double P[3] = {1, 2, 2};
    EXPECT_NEAR(DistanceToSegment(P, S0, S0), 3.0, 1e-12);
}

TEST(Geometry, PointInTriangle2DEdgesAndVertices) {
    const double us[3] = {0, 4, 1}, vs[3] = {0, 0, 3};
    EXPECT_TRUE(PointInTriangle2D(us, vs, 5.0 / 3.0, 1.0));  // centroid
    EXPECT_FALSE(PointInTriangle2D(us, vs, 1.0, 3.0));       // v at the largest corner v
    EXPECT_FALSE(PointInTriangle2D(us, vs, 0.5, 3.0));
    // A point on the bottom edge counts as inside while the top corner checked above does not, so
    // boundary points are not all treated alike.
    EXPECT_TRUE(PointInTriangle2D(us, vs, 2.0, 0.0));  // on the lower horizontal edge
    EXPECT_FALSE(PointInTriangle2D(us, vs, -1.0, 1.0));
    EXPECT_FALSE(PointInTriangle2D(us, vs, 5.0, 1.0));
    EXPECT_FALSE(PointInTriangle2D(us, vs, 2.0, -0.1));
    // Corner order does not matter.
    const double us2[3] = {1, 0, 4}, vs2[3] = {3, 0, 0};
    EXPECT_TRUE(PointInTriangle2D(us2, vs2, 5.0 / 3.0, 1.0));
    // A flat triangle has no inside and no division by its zero height.
    const double flat[3] = {1, 1, 1};
    EXPECT_FALSE(PointInTriangle2D(us, flat, 1.0, 1.0));
}

TEST(Geometry, CornerAngleDegrees) {
    const double V[3] = {0, 0, 0}, A[3] = {2, 0, 0}, B[3] = {0, 3, 0}, D[3] = {-1, 0, 0}, E[3] = {1, 1, 0};
    // The expected values use the factor 57.295780490443, which puts a right angle at about
    // 90.0000015 rather than 90, so both forms are checked.
    EXPECT_NEAR(CornerAngleDegrees(V, A, B), std::acos(0.0) * 57.295780490443, 1e-9);
    EXPECT_NEAR(CornerAngleDegrees(V, A, B), 90.0000015, 1e-6);
    EXPECT_NEAR(CornerAngleDegrees(V, A, D), std::numbers::pi * 57.295780490443, 1e-6);
    EXPECT_NEAR(CornerAngleDegrees(V, A, A), 0.0, 1e-5);
    EXPECT_NEAR(CornerAngleDegrees(V, A, E), 45.0, 1e-5);
    // A zero-length side gives a finite angle.
    EXPECT_TRUE(std::isfinite(CornerAngleDegrees(V, V, B)));
    EXPECT_TRUE(std::isfinite(CornerAngleDegrees(V, V, V)));
}

TEST(Geometry, Solve2x2) {
    double** A = nullptr;
    // The fresh matrix is zero-filled, which makes the first Solve2x2 call a singular case.
    AllocMatrix(A, 2, 2);
    EXPECT_EQ(A[1][1], 0.0);
    double b[2] = {1, 2};
    EXPECT_FALSE(Solve2x2(A, b));  // zero matrix

    // The largest entry is off the diagonal, so both a row and a column swap happen.
    const double M[2][2] = {{1e-3, 5}, {2, 1}};
    const double x[2] = {0.7, -1.3};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) A[i][j] = M[i][j];
        // b is set to M times x, e.g. b[1] = 2*0.7 + 1*(-1.3) = 0.1, so the solution written back
        // into b must reproduce x.
        b[i] = M[i][0] * x[0] + M[i][1] * x[1];
    }
    ASSERT_TRUE(Solve2x2(A, b));
    EXPECT_NEAR(b[0], x[0], 1e-12);
    EXPECT_NEAR(b[1], x[1], 1e-12);

    // The second row is twice the first and b is consistent, yet the call is still refused.
    A[0][0] = 1;
    A[0][1] = 2;
    A[1][0] = 2;
    A[1][1] = 4;  // rank 1
    b[0] = 1;
    b[1] = 2;
    EXPECT_FALSE(Solve2x2(A, b));
    FreeMatrix(A, 2);
    // FreeMatrix takes the pointer by reference and leaves it null.
    EXPECT_EQ(A, nullptr);
}
