/*
 * Fits a smooth warp of space that carries the given points onto their partners and uses it to
 * give model 1's nodes starting images on model 2. Fit centres and scales the source points,
 * builds one dense system for the spline weights and the affine part, and solves it for x, y and z
 * together. The call operator evaluates that fit. FitThroughFeaturePoints feeds Fit the feature
 * points' source and image positions, and StartFromFeatureWarp needs a fitted warp before it can
 * send every other node to the point of T nearest its warped position.
 */
#include "crossparam/refine/feature_warp.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "kernel/vec3.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

using namespace vec3;

// The thin-plate kernel r^2 log r.
double Kernel(double r) { return r > 0.0 ? r * r * std::log(r) : 0.0; }

// Solves A x = b in place for several right-hand sides (Gaussian elimination with partial
// pivoting); false when a pivot is negligible against the matrix's largest entry.
bool SolveDense(std::vector<std::vector<double>>& A, std::vector<std::array<double, 3>>& b) {
    const size_t n = A.size();
    double largest = 0.0;
    for (const auto& row : A)
        for (double v : row) largest = std::max(largest, std::fabs(v));
    // The largest entry sets the scale for the pivot test below, so a matrix that is all zero or
    // not finite is rejected here.
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    for (size_t k = 0; k < n; ++k) {
        size_t pivot = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::fabs(A[i][k]) > std::fabs(A[pivot][k])) pivot = i;
        // The pivot test is relative: for example, with a largest entry of 10, any pivot at or
        // below 1e-11 fails.
        if (!(std::fabs(A[pivot][k]) > 1e-12 * largest)) return false;
        std::swap(A[k], A[pivot]);
        std::swap(b[k], b[pivot]);
        for (size_t i = k + 1; i < n; ++i) {
            const double f = A[i][k] / A[k][k];
            if (f == 0.0) continue;
            for (size_t j = k; j < n; ++j) A[i][j] -= f * A[k][j];
            for (int c = 0; c < 3; ++c) b[i][c] -= f * b[k][c];
        }
    }
    // Back substitution runs separately for each of the three right-hand-side columns.
    for (size_t k = n; k-- > 0;) {
        for (size_t j = k + 1; j < n; ++j)
            for (int c = 0; c < 3; ++c) b[k][c] -= A[k][j] * b[j][c];
        for (int c = 0; c < 3; ++c) b[k][c] /= A[k][k];
    }
    for (const auto& x : b)
        for (double v : x)
            if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

bool FeatureWarp::Fit(const std::vector<std::array<double, 3>>& from, const std::vector<std::array<double, 3>>& to) {
    // Clearing first means a failed Fit leaves Fitted() false, so the warp acts as the identity.
    m_centres.clear();
    m_weights.clear();
    const size_t n = from.size();
    // The affine part has four unknowns per coordinate, so fewer than four pairs cannot determine
    // it.
    if (n < 4 || to.size() != n) return false;
    // Relative to the centroid, scaled to unit reach: the system's conditioning does not depend
    // on where the model sits or how large it is.
    V3 centre{0, 0, 0};
    for (const V3& p : from) centre = Add(centre, p);
    centre = Mul(centre, 1.0 / static_cast<double>(n));
    double reach = 0.0;
    for (const V3& p : from) reach = std::max(reach, Norm(Sub(p, centre)));
    // If every point coincides with the centroid, reach is zero and the fit fails.
    if (!(reach > 0.0) || !std::isfinite(reach)) return false;
    const double scale = 1.0 / reach;
    std::vector<V3> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = Mul(Sub(from[i], centre), scale);

    // [K P; P^T 0] [w; a] = [to; 0], P's rows (1, x, y, z).
    const size_t m = n + 4;
    // The last four rows of b stay zero. They force the weights to be orthogonal to 1, x, y and z,
    // and the lower-right 4x4 block stays zero.
    std::vector<std::vector<double>> A(m, std::vector<double>(m, 0.0));
    std::vector<std::array<double, 3>> b(m, {0, 0, 0});
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) A[i][j] = Kernel(Norm(Sub(x[i], x[j])));
        const double row[4] = {1.0, x[i][0], x[i][1], x[i][2]};
        for (int k = 0; k < 4; ++k) A[i][n + k] = A[n + k][i] = row[k];
        b[i] = to[i];
    }
    if (!SolveDense(A, b)) return false;
    m_offset = centre;
    m_scale = scale;
    m_centres = std::move(x);
    m_weights.assign(b.begin(), b.begin() + static_cast<long>(n));
    for (int k = 0; k < 4; ++k) m_affine[k] = b[n + k];
    return true;
}

std::array<double, 3> FeatureWarp::operator()(const std::array<double, 3>& p) const {
    if (m_centres.empty()) return p;
    // Points are normalised the same way as in Fit. For example, with centre (1,0,0) and reach 2,
    // the point (3,0,0) maps to (1,0,0).
    const V3 x = Mul(Sub(p, m_offset), m_scale);
    V3 y = Add(m_affine[0], Add(Mul(m_affine[1], x[0]), Add(Mul(m_affine[2], x[1]), Mul(m_affine[3], x[2]))));
    for (size_t i = 0; i < m_centres.size(); ++i) y = Add(y, Mul(m_weights[i], Kernel(Norm(Sub(x, m_centres[i])))));
    return y;
}

bool FitThroughFeaturePoints(const std::vector<const KMeshNode*>& fixedNodes, FeatureWarp& warp) {
    std::vector<V3> from, to;
    std::unordered_set<const KMeshNode*> seen;
    for (const KMeshNode* n : fixedNodes) {
        // A repeated node would give two identical rows and make the system singular.
        if (!n || !seen.insert(n).second) continue;
        from.push_back(ToV3(n->m_sourceCoord));
        to.push_back(ToV3(n->m_mappedCoord));
    }
    return warp.Fit(from, to);
}

bool StartFromFeatureWarp(KMeshPatch* meshS, const std::vector<const KMeshNode*>& fixedNodes,
                          const FeatureWarp& warp, SurfaceLocator& locatorT) {
    if (!meshS || !warp.Fitted()) return false;
    const std::unordered_set<const KMeshNode*> fixed(fixedNodes.begin(), fixedNodes.end());
    std::vector<std::pair<KMeshNode*, V3>> images;
    images.reserve(static_cast<size_t>(meshS->GetNodeCount()));
    int hint = -1;
    for (KMeshNode* n : Items<KMeshNode>(meshS->m_nodeList)) {
        if (fixed.count(n)) continue;
        const V3 x = warp(ToV3(n->m_sourceCoord));
        double point[3], normal[3];
        // Returning here writes no image, because the writes are deferred to the loop below.
        if (!locatorT.Nearest(x.data(), point, normal, &hint)) return false;
        images.push_back({n, ToV3(point)});
    }
    for (const auto& [n, x] : images)
        for (int c = 0; c < 3; ++c) n->m_mappedCoord[c] = x[c];
    return true;
}
