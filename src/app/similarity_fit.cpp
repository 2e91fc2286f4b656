/*
 * Fits the similarity transform that maps one paired point set onto another, and applies or
 * interpolates it. FitSimilarity centres both sets and builds their cross-covariance. From it, it
 * forms a symmetric 4 x 4 matrix whose top eigenvector, found by LargestEigenvector's Jacobi
 * sweeps, is the rotation quaternion. The scale then follows from the rotated source points. Apply
 * and Partial both turn the quaternion into a matrix through Rotate, which expects it to be unit
 * length, as FitSimilarity and Partial leave it.
 */
#include "app/similarity_fit.h"

#include <cmath>

namespace {

// Eigenvector of the largest eigenvalue of a symmetric 4 x 4 matrix, by cyclic Jacobi rotations.
void LargestEigenvector(double a[4][4], double v[4]) {
    // e gathers every rotation applied to a, so at the end its columns are the eigenvectors of the
    // original matrix.
    double e[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
        // Stops once the off-diagonal entries are negligible; otherwise 50 sweeps cap the work.
        if (off < 1e-30) break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                // An entry that is already zero would make theta divide by zero, so it is skipped.
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller root of t^2 + 2 theta t - 1 = 0 keeps |t| <= 1, so each rotation is
                // at most 45 degrees.
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 4; ++k) {  // columns p and q
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 4; ++k) {  // rows p and q
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 4; ++k) {
                    const double ekp = e[k][p], ekq = e[k][q];
                    e[k][p] = c * ekp - s * ekq;
                    e[k][q] = s * ekp + c * ekq;
                }
            }
    }
    // The diagonal now holds the eigenvalues; the column of e at the largest one is the result.
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (a[i][i] > a[best][best]) best = i;
    for (int k = 0; k < 4; ++k) v[k] = e[k][best];
}

Point3 Rotate(const double q[4], const Point3& x) {
    const double w = q[0], a = q[1], b = q[2], c = q[3];
    // Unit-quaternion rotation matrix; with a non-unit q it would also scale by |q|^2.
    const double R[3][3] = {{w * w + a * a - b * b - c * c, 2 * (a * b - w * c), 2 * (a * c + w * b)},
                            {2 * (a * b + w * c), w * w - a * a + b * b - c * c, 2 * (b * c - w * a)},
                            {2 * (a * c - w * b), 2 * (b * c + w * a), w * w - a * a - b * b + c * c}};
    Point3 out;
    for (int r = 0; r < 3; ++r) out[r] = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2];
    return out;
}

}  // namespace

Point3 Similarity::Apply(const Point3& x) const {
    const Point3 r = Rotate(q, {x[0] - from[0], x[1] - from[1], x[2] - from[2]});
    return {scale * r[0] + to[0], scale * r[1] + to[1], scale * r[2] + to[2]};
}

Similarity Similarity::Partial(double t) const {
    Similarity p = *this;
    // The shorter way round: q and -q are the same rotation.
    const double sign = q[0] < 0 ? -1.0 : 1.0;
    // fmin clamps rounding just above 1, which would make acos return NaN.
    const double w = std::fmin(1.0, sign * q[0]);
    const double half = std::acos(w);  // half the rotation angle
    const double s = std::sin(half);
    p.q[0] = std::cos(t * half);
    // Near a zero angle the axis is undefined, so the vector part becomes zero, giving the
    // identity rotation.
    for (int i = 1; i < 4; ++i) p.q[i] = s > 1e-12 ? sign * q[i] / s * std::sin(t * half) : 0.0;
    // Geometric growth: scale 4 at t = 0.5 gives 2.
    p.scale = std::pow(scale, t);
    // At t = 0, to equals from, so the centroid stays put and the whole transform is the identity.
    for (int i = 0; i < 3; ++i) p.to[i] = from[i] + t * (to[i] - from[i]);
    return p;
}

// Horn's closed form: the rotation is the quaternion of the largest eigenvalue of a matrix built
// from the cross-covariance of the centred sets; the scale then follows in closed form.
bool FitSimilarity(const std::vector<Point3>& from, const std::vector<Point3>& to, Similarity& out) {
    const std::size_t n = from.size();
    if (n < 3 || to.size() != n) return false;
    Point3 ca = {0, 0, 0}, cb = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) ca[k] += from[i][k] / n, cb[k] += to[i][k] / n;
    double S[3][3] = {};
    double spread = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point3 a = {from[i][0] - ca[0], from[i][1] - ca[1], from[i][2] - ca[2]};
        const Point3 b = {to[i][0] - cb[0], to[i][1] - cb[1], to[i][2] - cb[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) S[r][c] += a[r] * b[c];
        spread += a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    }
    // spread is zero when all source points coincide; infinite or NaN input is rejected here too.
    if (!(spread > 0) || !std::isfinite(spread)) return false;
    const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2];
    const double zx = S[2][0], zy = S[2][1], zz = S[2][2];
    double N[4][4] = {{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                      {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                      {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                      {xy - yx, zx + xz, yz + zy, -xx - yy + zz}};
    Similarity fit;
    LargestEigenvector(N, fit.q);
    const double norm = std::sqrt(fit.q[0] * fit.q[0] + fit.q[1] * fit.q[1] + fit.q[2] * fit.q[2] +
                                  fit.q[3] * fit.q[3]);
    if (!(norm > 0)) return false;
    for (double& c : fit.q) c /= norm;
    double along = 0;  // sum of b . R a
    for (std::size_t i = 0; i < n; ++i) {
        const Point3 ra = Rotate(fit.q, {from[i][0] - ca[0], from[i][1] - ca[1], from[i][2] - ca[2]});
        for (int k = 0; k < 3; ++k) along += ra[k] * (to[i][k] - cb[k]);
    }
    // A negative scale would mirror the shape; no rotation and scale then fit better than none.
    if (!(along > 0)) return false;
    // If to = 2 from, then along = 2 spread, and the scale is 2.
    fit.scale = along / spread;
    fit.from = ca;
    fit.to = cb;
    out = fit;
    return true;
}
