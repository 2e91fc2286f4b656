/*
 * Plane, distance, angle and barycentric helpers on three-double points, plus an array-of-rows
 * matrix allocator and a 2x2 solver. Both plane builders end in Normalise, and BarycentricWeights
 * rests on TriangleArea. FreeMatrix must get the row count AllocMatrix was given.
 */
#include "kernel/geometry.h"

#include <cmath>
#include <utility>

namespace {

// Dividing d too keeps the same plane, and afterwards a x + b y + c z + d is a point's signed
// distance.
bool Normalise(double& a, double& b, double& c, double& d) {
    double L = std::sqrt(a * a + b * b + c * c);
    if (L < 1e-8) return false;
    a /= L;
    b /= L;
    c /= L;
    d /= L;
    return true;
}

// Half the length of the cross product of the two edges leaving X, so never negative.
double TriangleArea(const double X[3], const double Y[3], const double Z[3]) {
    double u[3] = {Y[0] - X[0], Y[1] - X[1], Y[2] - X[2]};
    double v[3] = {Z[0] - X[0], Z[1] - X[1], Z[2] - X[2]};
    double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

}  // namespace

bool PlaneFromThreePoints(const double xs[3], const double ys[3], const double zs[3], double& a,
                          double& b, double& c, double& d) {
    const double x0 = xs[0], x1 = xs[1], x2 = xs[2];
    const double y0 = ys[0], y1 = ys[1], y2 = ys[2];
    const double z0 = zs[0], z1 = zs[1], z2 = zs[2];
    a = y0 * (z1 - z2) + y1 * (z2 - z0) + y2 * (z0 - z1);
    b = z0 * (x1 - x2) + z1 * (x2 - x0) + z2 * (x0 - x1);
    c = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    d = -x0 * (y1 * z2 - y2 * z1) - x1 * (y2 * z0 - y0 * z2) - x2 * (y0 * z1 - y1 * z0);
    return Normalise(a, b, c, d);
}

bool PlaneThroughSegment(const double P[3], const double Q[3], double l, double m, double n,
                         double& a, double& b, double& c, double& d) {
    // (a, b, c) = (Q - P) x (l, m, n), which is zero when the direction is parallel to the segment
    // or P equals Q.
    a = (Q[1] - P[1]) * n - (Q[2] - P[2]) * m;
    b = (Q[2] - P[2]) * l - (Q[0] - P[0]) * n;
    c = (Q[0] - P[0]) * m - (Q[1] - P[1]) * l;
    d = -(a * P[0] + b * P[1] + c * P[2]);
    return Normalise(a, b, c, d);
}

void BarycentricWeights(const double A[3], const double B[3], const double C[3], const double P[3],
                        double& wA, double& wB, double& wC) {
    const double T = TriangleArea(A, B, C);
    if (!(T > 1e-20)) {  // degenerate triangle: no meaningful weights, pick corner A
        wA = 1.0;
        wB = wC = 0.0;
        return;
    }
    // Unsigned sub-area ratios, so an outside point gets weights summing above 1. Example: A =
    // (0,0,0), B = (1,0,0), C = (0,1,0), P = (2,0,0) gives wA = 1, wB = 2, clamped to 1, then
    // rescaled to (0.5, 0.5, 0).
    wA = TriangleArea(P, B, C) / T;
    wB = TriangleArea(P, C, A) / T;
    auto clamp = [](double& w) {
        if (w > 1.0) w = 1.0;
        if (w < 1e-8) w = 0.0;
    };
    clamp(wA);
    clamp(wB);
    if (wA + wB > 1.0) {
        double s = wA + wB;
        wA /= s;
        wB /= s;
        wC = 0.0;
    } else {
        wC = 1.0 - wA - wB;
        // wB takes the dropped remainder so the weights still sum to 1.
        if (wC < 1e-8) {
            wC = 0.0;
            wB = 1.0 - wA;
        }
    }
}

double DistanceToSegment(const double P[3], const double S0[3], const double S1[3]) {
    double D[3] = {S1[0] - S0[0], S1[1] - S0[1], S1[2] - S0[2]};
    double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    double U[3] = {0, 0, 0};
    // A zero-length segment leaves U zero, so t is 0 and the distance to S0 is returned.
    if (L >= 1e-8)
        for (int i = 0; i < 3; ++i) U[i] = D[i] / L;
    double W[3] = {P[0] - S0[0], P[1] - S0[1], P[2] - S0[2]};
    double t = U[0] * W[0] + U[1] * W[1] + U[2] * W[2];
    if (t <= 0.0) return Distance3(P, S0);
    // U·D equals the segment length L, so this tests whether the projection lies past S1.
    if (t >= U[0] * D[0] + U[1] * D[1] + U[2] * D[2]) return Distance3(P, S1);
    double R[3] = {W[0] - t * U[0], W[1] - t * U[1], W[2] - t * U[2]};
    return std::sqrt(R[0] * R[0] + R[1] * R[1] + R[2] * R[2]);
}

bool PointInTriangle2D(const double us[3], const double vs[3], double u, double v) {
    static const int order[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    bool inside = false;
    for (const auto& e : order) {
        const int i = e[0], j = e[1];
        const double ui = us[i], vi = vs[i], uj = us[j], vj = vs[j];
        // The half-open span test skips horizontal edges, so vj - vi is never zero here; an edge
        // counts when it crosses the point's horizontal line to its right.
        if (((vi <= v && v < vj) || (vj <= v && v < vi)) && u < ui + (uj - ui) * (v - vi) / (vj - vi))
            inside = !inside;
    }
    return inside;
}

double CornerAngleDegrees(const double V[3], const double A[3], const double B[3]) {
    const double L1 = Distance3(V, A), L2 = Distance3(V, B), L3 = Distance3(A, B);
    const double denom = 2.0 * L1 * L2;
    if (!(denom > 0.0)) return 0.0;
    // Law of cosines; the clamp keeps rounding from pushing c outside the domain of acos.
    double c = (L1 * L1 + L2 * L2 - L3 * L3) / denom;
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c) * kDegreesPerRadian;
}

void AllocMatrix(double**& matrix, int cols, int rows) {
    matrix = new double*[rows];
    for (int r = 0; r < rows; ++r) matrix[r] = new double[cols]();
}

void FreeMatrix(double**& matrix, int rows) {
    if (!matrix) return;
    for (int r = 0; r < rows; ++r) delete[] matrix[r];
    delete[] matrix;
    matrix = nullptr;
}

bool Solve2x2(double** A, double b[2]) {
    // Work on copies so that a singular system leaves b as it was.
    double M[2][2] = {{A[0][0], A[0][1]}, {A[1][0], A[1][1]}};
    double r[2] = {b[0], b[1]};
    int col[2] = {0, 1};  // col[k]: unknown that sits in column k
    for (int step = 0; step < 2; ++step) {
        int pr = step, pc = step;
        double best = -1.0;
        for (int i = step; i < 2; ++i)
            for (int j = step; j < 2; ++j)
                if (std::fabs(M[i][j]) > best) {
                    best = std::fabs(M[i][j]);
                    pr = i;
                    pc = j;
                }
        // The test is absolute: a matrix whose entries are all about 1e-17 is refused as singular.
        if (best + 1.0 == 1.0) return false;
        if (pr != step) {
            std::swap(M[pr], M[step]);
            std::swap(r[pr], r[step]);
        }
        if (pc != step) {
            // Swapping columns swaps unknowns; col records it so the solution can be written back
            // in the original order.
            for (int i = 0; i < 2; ++i) std::swap(M[i][pc], M[i][step]);
            std::swap(col[pc], col[step]);
        }
        const double p = M[step][step];
        for (int j = 0; j < 2; ++j) M[step][j] /= p;
        r[step] /= p;
        for (int i = 0; i < 2; ++i) {
            if (i == step) continue;
            const double f = M[i][step];
            for (int j = 0; j < 2; ++j) M[i][j] -= f * M[step][j];
            r[i] -= f * r[step];
        }
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) A[i][j] = M[i][j];
    // r[k] holds unknown col[k]; if the first pivot was A[0][1], col is {1, 0} and r[0] lands in
    // b[1].
    b[col[0]] = r[0];
    b[col[1]] = r[1];
    return true;
}

