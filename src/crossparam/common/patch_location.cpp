#include "crossparam/common/patch_location.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "kernel/geometry.h"
#include "mesh/mesh_patch.h"
#include "wire/wire_network.h"

namespace {

constexpr double kSideTolerance = 0.00001;
constexpr double kBoxMargin = 3.0;

// Closest point of segment s0-s1 to p in the plane.
void ClosestOnSegment(const double p[3], const double s0[3], const double s1[3], double out[3]) {
    const double dx = s1[0] - s0[0], dy = s1[1] - s0[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p[0] - s0[0]) * dx + (p[1] - s0[1]) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    Point2(s0[0] + t * dx, s0[1] + t * dy, out);
}

// True when (u, v) lies beyond every corner on one side by more than the side tolerance and any
// rounding: then it is neither inside the triangle nor within kSideTolerance of a side, and the
// exact tests can be skipped. A corner that is not a number never lets this say true.
bool ClearOfTriangle(const FaceParams& fp, double u, double v) {
    const double margin = 2.0 * kSideTolerance + 1e-9 * (std::fabs(u) + std::fabs(v));
    bool left = true, right = true, below = true, above = true;
    for (int k = 0; k < 3; ++k) {
        left = left && u < fp.us[k] - margin;
        right = right && u > fp.us[k] + margin;
        below = below && v < fp.vs[k] - margin;
        above = above && v > fp.vs[k] + margin;
    }
    return left || right || below || above;
}

}  // namespace

void Point2(double u, double v, double out[3]) {
    out[0] = u;
    out[1] = v;
    out[2] = 0.0;
}

bool ReadFaceParams(const KMeshFace* f, FaceParams& fp) {
    if (f->m_nEdgeNum != 3 || !f->m_cornerU) return false;
    for (int k = 0; k < 3; ++k) {
        fp.us[k] = f->m_cornerU[k];
        fp.vs[k] = f->m_cornerV[k];
        Point2(fp.us[k], fp.vs[k], fp.p[k]);
    }
    return true;
}

void FacePoint(const KMeshFace* f, const FaceParams& fp, const double uv[3], double out[3]) {
    double w[3];
    BarycentricWeights(fp.p[0], fp.p[1], fp.p[2], uv, w[0], w[1], w[2]);
    for (int c = 0; c < 3; ++c) out[c] = 0.0;
    for (int k = 0; k < 3; ++k) {
        const KMeshNode* n = f->GetNode(k + 1);
        for (int c = 0; c < 3; ++c) out[c] += w[k] * n->m_sourceCoord[c];
    }
}

bool LocateInGrid(const WirePatch* Q, const double uv[3], double out[3]) {
    const double u = uv[0], v = uv[1];
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    const int n = Q->m_nGridSize - 1;
    if (n < 1) return false;
    auto cell = [n](double x, double lo, double hi) {
        const double range = hi - lo;
        const double c = range > 0.0 ? n * (x - lo) / range : 0.0;
        // Far outside the box: no cell to scan (kept as int without overflow).
        if (!(c < 1e9)) return 1000000000;
        if (!(c > -1e9)) return -1000000000;
        return static_cast<int>(c);
    };
    const int cu = cell(u, Q->m_uMin, Q->m_uMax);
    const int cv = cell(v, Q->m_vMin, Q->m_vMax);
    if (cu < 0 || cv < 0) return false;
    FaceParams fp;
    for (int a = std::max(cu - 1, 0); a <= std::min(cu + 1, n); ++a)
        for (int b = std::max(cv - 1, 0); b <= std::min(cv + 1, n); ++b) {
            for (KMeshFace* f : Q->GetGridCell(a, b)) {
                if (u < f->m_uvBox[0] - kBoxMargin || u > f->m_uvBox[2] + kBoxMargin ||
                    v < f->m_uvBox[1] - kBoxMargin || v > f->m_uvBox[3] + kBoxMargin)
                    continue;
                if (!ReadFaceParams(f, fp) || ClearOfTriangle(fp, u, v)) continue;
                bool hit = PointInTriangle2D(fp.us, fp.vs, u, v);
                for (int k = 0; k < 3 && !hit; ++k)
                    hit = DistanceToSegment(uv, fp.p[k], fp.p[(k + 1) % 3]) < kSideTolerance;
                if (!hit) continue;
                FacePoint(f, fp, uv, out);
                return true;
            }
        }
    return false;
}

namespace {

// Distance in the plane from uv to a face's parameter triangle (0 inside) and the nearest point.
double TriangleDistance(const FaceParams& fp, const double uv[3], double closest[3]) {
    Point2(uv[0], uv[1], closest);
    if (PointInTriangle2D(fp.us, fp.vs, uv[0], uv[1])) return 0.0;
    double d = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        double c[3];
        ClosestOnSegment(uv, fp.p[k], fp.p[(k + 1) % 3], c);
        const double dk = std::hypot(c[0] - uv[0], c[1] - uv[1]);
        if (dk < d) {
            d = dk;
            std::copy(c, c + 3, closest);
        }
    }
    return d;
}

// The nearest face by rings of grid cells around uv's cell. A face lies only in the cells its
// parameter box overlaps, so once the cells left are farther than the best distance so far no
// face in them can come nearer or tie. Ties go to the earlier face of the face list, as a scan
// of the list would choose.
const KMeshFace* NearestInGrid(const WirePatch* Q, const double uv[3], double bestPoint[3]) {
    const int size = Q->m_nGridSize;
    const double ranges[2] = {Q->m_uMax - Q->m_uMin, Q->m_vMax - Q->m_vMin};
    const double lows[2] = {Q->m_uMin, Q->m_vMin};
    int cells[2], centre[2];
    double width[2];
    for (int axis = 0; axis < 2; ++axis) {
        // A flat axis puts every face in its first cell.
        cells[axis] = ranges[axis] > 0.0 ? size : 1;
        width[axis] = ranges[axis] > 0.0 ? ranges[axis] / (size - 1) : 0.0;
        const double t = ranges[axis] > 0.0 ? (size - 1) * (uv[axis] - lows[axis]) / ranges[axis] : 0.0;
        centre[axis] = !(t > 0.0) ? 0 : t >= cells[axis] - 1 ? cells[axis] - 1 : static_cast<int>(t);
    }
    // Cell borders are computed, not stored: allow for their rounding.
    const double slack = 1e-9 * (ranges[0] + ranges[1] + std::fabs(uv[0]) + std::fabs(uv[1])) + 1e-300;
    double best = std::numeric_limits<double>::infinity();
    int bestOrder = std::numeric_limits<int>::max();
    const KMeshFace* bestFace = nullptr;
    FaceParams fp;
    auto scan = [&](int a, int b) {
        const std::span<KMeshFace* const> faces = Q->GetGridCell(a, b);
        const std::span<const int> order = Q->GetGridCellOrder(a, b);
        for (size_t i = 0; i < faces.size(); ++i) {
            if (order[i] >= bestOrder && best == 0.0) continue;
            if (!ReadFaceParams(faces[i], fp)) continue;
            double closest[3];
            const double d = TriangleDistance(fp, uv, closest);
            if (d < best || (d == best && order[i] < bestOrder)) {
                best = d;
                bestOrder = order[i];
                bestFace = faces[i];
                std::copy(closest, closest + 3, bestPoint);
            }
        }
    };
    for (int r = 0;; ++r) {
        const int a0 = centre[0] - r, a1 = centre[0] + r, b0 = centre[1] - r, b1 = centre[1] + r;
        const int bLow = std::max(b0, 0), bHigh = std::min(b1, cells[1] - 1);
        for (int a = std::max(a0, 0); a <= std::min(a1, cells[0] - 1); ++a) {
            if (a == a0 || a == a1) {
                for (int b = bLow; b <= bHigh; ++b) scan(a, b);
                continue;
            }
            if (b0 >= 0) scan(a, b0);
            if (b1 < cells[1] && b1 != b0) scan(a, b1);
        }
        // The nearest any face outside this block can be: the gap to the block's nearest side
        // that still has cells beyond it.
        const double inf = std::numeric_limits<double>::infinity();
        const double gaps[4] = {a0 > 0 ? uv[0] - (lows[0] + a0 * width[0]) : inf,
                                a1 < cells[0] - 1 ? lows[0] + (a1 + 1) * width[0] - uv[0] : inf,
                                b0 > 0 ? uv[1] - (lows[1] + b0 * width[1]) : inf,
                                b1 < cells[1] - 1 ? lows[1] + (b1 + 1) * width[1] - uv[1] : inf};
        const double gap = std::min({gaps[0], gaps[1], gaps[2], gaps[3]});
        if (gap == inf || gap - slack > best) break;
    }
    return bestFace;
}

}  // namespace

bool NearestFacePoint(const WirePatch* Q, const double uv[3], double out[3]) {
    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return false;
    double bestPoint[3] = {0, 0, 0};
    const KMeshFace* bestFace = nullptr;
    FaceParams fp;
    if (Q->m_bGridFinite && Q->m_nGridSize > 1 && !Q->m_gridStart.empty()) {
        bestFace = NearestInGrid(Q, uv, bestPoint);
    } else {
        double best = std::numeric_limits<double>::infinity();
        for (KMeshFace* f : Items<KMeshFace>(*Q->m_faceList)) {
            if (!ReadFaceParams(f, fp)) continue;
            double closest[3];
            const double d = TriangleDistance(fp, uv, closest);
            if (d < best) {
                best = d;
                bestFace = f;
                std::copy(closest, closest + 3, bestPoint);
            }
        }
    }
    if (!bestFace) return false;
    ReadFaceParams(bestFace, fp);
    FacePoint(bestFace, fp, bestPoint, out);
    return true;
}
