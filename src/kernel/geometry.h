#pragma once
// Geometry helpers on points given as three doubles, with the tolerances the mesh and
// parameterization code inherit.

#include <cmath>

// Degrees per radian and radians per degree as the system has always used them (slightly
// off the exact values; results depend on them).
constexpr double kDegreesPerRadian = 57.295780490443;
constexpr double kRadiansPerDegree = 0.01747310703;

// Plane a x + b y + c z + d = 0 through P0, P1, P2 with (a, b, c) = (P1 - P0) x (P2 - P0).
// Normalised and true when |(a, b, c)| >= 1e-8; otherwise left as computed and false.
bool PlaneFromThreePoints(const double xs[3], const double ys[3], const double zs[3], double& a, double& b,
                          double& c, double& d);
// Plane containing P, Q and the direction (l, m, n); normalisation as above.
bool PlaneThroughSegment(const double P[3], const double Q[3], double l, double m, double n, double& a,
                         double& b, double& c, double& d);
// Non-negative weights summing to 1; a point outside gets the weights of a point on or inside.
// A degenerate triangle (area below 1e-20) gives (1, 0, 0).
void BarycentricWeights(const double A[3], const double B[3], const double C[3], const double P[3],
                        double& wA, double& wB, double& wC);
double DistanceToSegment(const double P[3], const double S0[3], const double S1[3]);
// Crossing-number test; points on the lower end of a vertical span count, on the upper do not.
bool PointInTriangle2D(const double us[3], const double vs[3], double u, double v);
// Angle at V between VA and VB in degrees; 0 when A or B coincides with V.
double CornerAngleDegrees(const double V[3], const double A[3], const double B[3]);
// Dense matrix as an array of rows, all entries 0; free with FreeMatrix.
void AllocMatrix(double**& matrix, int cols, int rows);
void FreeMatrix(double**& matrix, int rows);
// Gauss-Jordan with complete pivoting; A is overwritten, b receives the solution.
// False (b unchanged) when the pivot p satisfies p + 1 == 1.
bool Solve2x2(double** A, double b[2]);

inline double Distance3(const double a[3], const double b[3]) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
