/*
 * Estimates point normals from nearest neighbours, centres the nodes on their centroid and rotates
 * a whole patch. EstimateNormals passes each point's kd-tree neighbours from ANN into a 3 x 3
 * covariance matrix and diagonalises it with JacobiEigen3. The eigenvector of the
 * smallest-magnitude eigenvalue, picked by SmallestEigen, becomes the normal. RotateModel moves
 * coordinates and then recomputes face planes, face centres and node normals.
 */
#include "pointset/point_set_commands.h"

#include <ANN/ANN.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/progress.h"
#include "mesh/mesh_patch.h"

namespace {

// Degrees to radians as the views have always used it (slightly off pi / 180 on purpose, so that
// baked rotations match what the view showed).
constexpr double kDegToRad = 0.01747310703;

// Index of the eigenvalue of smallest magnitude, ties going to the later one of the first pair.
int SmallestEigen(const double d[3]) {
    int k = std::fabs(d[1]) <= std::fabs(d[0]) ? 1 : 0;
    if (std::fabs(d[2]) < std::fabs(d[k])) k = 2;
    return k;
}

}  // namespace

// Diagonalises a symmetric 3 x 3 matrix in place by repeatedly zeroing its largest off-diagonal
// entry with a plane rotation, collecting the rotations in the columns of v. Example: a[0][0] =
// a[1][1] = a[0][1] = a[1][0] = 1 and the rest 0 give j 1, k 0, dd -1, s -0.707 and co 0.707. That
// yields a[0][0] 2, a[1][1] 0 and v column 1 (-0.707, 0.707, 0). The next pass returns d = {2, 0,
// 0}.
bool JacobiEigen3(double a[3][3], double v[3][3], double d[3], double tol) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[r][c] = r == c ? 1.0 : 0.0;
    static const int kPairs[3][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int rotations = 0;; ++rotations) {
        int j = 1, k = 0;
        double largest = -1.0;
        for (const auto& p : kPairs) {
            double m = std::fabs(a[p[0]][p[1]]);
            if (m > largest) {
                largest = m;
                j = p[0];
                k = p[1];
            }
        }
        // tol bounds the off-diagonal entries absolutely. d is written only here, so after a false
        // return it keeps what it held.
        if (largest < tol) {
            for (int i = 0; i < 3; ++i) d[i] = a[i][i];
            return true;
        }
        if (rotations >= 100) return false;
        double b = (a[k][k] - a[j][j]) * 0.5;
        double c = -a[j][k];
        // dd is the sine of twice the angle, signed by b. The half-angle relations give s and co
        // as the angle's sine and cosine, keeping the turn within 45 degrees.
        double dd = c / std::sqrt(b * b + c * c);
        if (b < 0) dd = -dd;
        double cos2 = std::sqrt(std::max(0.0, 1.0 - dd * dd));
        double s = dd / std::sqrt(2.0 * (1.0 + cos2));
        double co = std::sqrt(std::max(0.0, 1.0 - s * s));
        double ajj = a[j][j], akk = a[k][k], ajk = a[j][k];
        // Both symmetric copies are written below, so a stays symmetric.
        int m = 3 - j - k;  // the remaining index
        double amj = a[m][j], amk = a[m][k];
        a[j][j] = co * co * ajj + s * s * akk + dd * ajk;
        a[k][k] = s * s * ajj + co * co * akk - dd * ajk;
        a[j][k] = a[k][j] = 0.0;
        a[m][j] = a[j][m] = co * amj + s * amk;
        a[m][k] = a[k][m] = -s * amj + co * amk;
        for (int r = 0; r < 3; ++r) {
            double vj = v[r][j], vk = v[r][k];
            v[r][j] = co * vj + s * vk;
            v[r][k] = -s * vj + co * vk;
        }
    }
}

bool EstimateNormals(KMeshPatch* patch) {
    // A point with a coordinate that is not finite has no neighbourhood: it stays out of the tree
    // (where it would upset every search) and gets the zero normal.
    std::vector<KMeshNode*> nodes, unusable;
    nodes.reserve(patch ? patch->GetNodeCount() : 0);
    if (patch) {
        for (KMeshNode* node : Items<KMeshNode>(patch->m_nodeList)) {
            const bool finite = std::isfinite(node->m_coord[0]) && std::isfinite(node->m_coord[1]) &&
                                std::isfinite(node->m_coord[2]);
            (finite ? nodes : unusable).push_back(node);
        }
    }
    const int n = static_cast<int>(nodes.size());
    // Returns before any normal is written, the zero normals of unusable points included.
    if (n < kNormalNeighbourNum) {
        printf("WARNING: Find Normals needs at least %d points, the model has %d\n", kNormalNeighbourNum, n);
        return false;
    }
    if (!unusable.empty()) {
        printf("WARNING: Find Normals: %d points with a coordinate that is not finite get no normal\n",
               static_cast<int>(unusable.size()));
        for (KMeshNode* node : unusable) node->m_normal[0] = node->m_normal[1] = node->m_normal[2] = 0.0;
    }
    ANNpointArray pts = annAllocPts(n, 3);
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r) pts[i][r] = nodes[i]->m_coord[r];
    auto* tree = new ANNkd_tree(pts, n, 3, 1, ANN_KD_SUGGEST);
    ANNpoint query = annAllocPt(3, 0);
    ANNidx idx[kNormalNeighbourNum];
    ANNdist dist[kNormalNeighbourNum];
    for (int i = 0; i < n; ++i) {
        ReportProgress("Finding normals", static_cast<double>(i) / n);
        query[0] = pts[i][0];
        query[1] = pts[i][1];
        query[2] = pts[i][2];
        // Each point is in the tree itself, so it is among its own neighbours, at distance 0.
        tree->annkSearch(query, kNormalNeighbourNum, idx, dist, 0.0);
        // Squared distances that overflow (coordinates near the largest doubles) come back as
        // missing neighbours; use the ones found.
        int found = 0;
        while (found < kNormalNeighbourNum && idx[found] >= 0 && idx[found] < n) ++found;
        if (found < 3) {
            for (int r = 0; r < 3; ++r) nodes[i]->m_normal[r] = 0.0;
            continue;
        }
        double c[3] = {0, 0, 0};
        for (int q = 0; q < found; ++q)
            for (int r = 0; r < 3; ++r) c[r] += pts[idx[q]][r];
        for (double& x : c) x /= found;
        // The sum is left unscaled by found, which does not change the eigenvectors. Only the
        // lower triangle is summed and then mirrored, because the rotations read entries on both
        // sides.
        double cov[3][3] = {};
        for (int q = 0; q < found; ++q) {
            double e[3] = {pts[idx[q]][0] - c[0], pts[idx[q]][1] - c[1], pts[idx[q]][2] - c[2]};
            for (int r = 0; r < 3; ++r)
                for (int s = 0; s <= r; ++s) cov[r][s] += e[r] * e[s];
        }
        for (int r = 0; r < 3; ++r)
            for (int s = r + 1; s < 3; ++s) cov[r][s] = cov[s][r];
        double v[3][3], d[3];
        JacobiEigen3(cov, v, d, 1e-6);
        int k = SmallestEigen(d);
        // Column k is the direction of least spread; its sign is whatever the rotations produced.
        for (int r = 0; r < 3; ++r) nodes[i]->m_normal[r] = v[r][k];
    }
    annDeallocPt(query);
    delete tree;
    annDeallocPts(pts);
    annClose();
    return true;
}

// Example: nodes (0,0,0) and (2,4,6) have centroid (1,2,3) and become (-1,-2,-3) and (1,2,3).
bool ShiftToOrigin(KMeshPatch* patch) {
    const int n = patch ? patch->GetNodeCount() : 0;
    if (n == 0) return false;
    double c[3] = {0, 0, 0};
    for (KMeshNode* node : Items<KMeshNode>(patch->m_nodeList))
        for (int r = 0; r < 3; ++r) c[r] += node->m_coord[r];
    for (double& x : c) x /= n;
    for (KMeshNode* node : Items<KMeshNode>(patch->m_nodeList))
        for (int r = 0; r < 3; ++r) node->m_coord[r] -= c[r];
    return true;
}

// Turns each node about y by angleY, then about x by angleX, both in degrees. Example: angleY 90
// and angleX 0 take (1, 0, 0) to about (0, 0, -1).
void RotateModel(KMeshPatch* patch, double angleY, double angleX) {
    if (!patch) return;
    const double a = angleY * kDegToRad, b = angleX * kDegToRad;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    for (KMeshNode* node : Items<KMeshNode>(patch->m_nodeList)) {
        double x = node->m_coord[0], y = node->m_coord[1], z = node->m_coord[2];
        double x1 = x * ca + z * sa;
        double z1 = z * ca - x * sa;
        node->m_coord[0] = x1;
        node->m_coord[1] = y * cb - z1 * sb;
        node->m_coord[2] = y * sb + z1 * cb;
    }
    for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) {
        f->ComputePlane();
        f->ComputeCenter();
    }
    for (KMeshNode* node : Items<KMeshNode>(patch->m_nodeList)) node->ComputeNormal();
}
