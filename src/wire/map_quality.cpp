#include "wire/map_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/progress.h"
#include "kernel/vec3.h"
#include "mesh/mesh_patch.h"

namespace {

using namespace vec3;

V3 Unit(const V3& a) {
    const double n = Norm(a);
    return n > 0.0 ? V3{a[0] / n, a[1] / n, a[2] / n} : V3{0, 0, 0};
}

double TriangleArea(const double* a, const double* b, const double* c) {
    return 0.5 * Norm(Cross(Sub(b, a), Sub(c, a)));
}

// Triangle p1 p2 p3 laid into the plane: p1 at the origin, p2 on the positive x axis, p3 above.
void LayFlat(const V3 p[3], double x[3], double y[3]) {
    const V3 e1 = Sub(p[1], p[0]), e2 = Sub(p[2], p[0]);
    const double l1 = Norm(e1);
    x[0] = y[0] = 0.0;
    x[1] = l1;
    y[1] = 0.0;
    x[2] = l1 > 0.0 ? Dot(e2, e1) / l1 : 0.0;
    y[2] = l1 > 0.0 ? Norm(Cross(e1, e2)) / l1 : 0.0;
}

// ---- nearest point on a triangle mesh ---------------------------------------------------------

// Closest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5). feature:
// 0..2 a vertex, 3..5 the edge (a, b), (b, c), (c, a), 6 the inside.
V3 ClosestOnTriangle(const V3& p, const V3& a, const V3& b, const V3& c, int& feature) {
    const V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        feature = 0;
        return a;
    }
    const V3 bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        feature = 1;
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        feature = 3;
        return {a[0] + v * ab[0], a[1] + v * ab[1], a[2] + v * ab[2]};
    }
    const V3 cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        feature = 2;
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        feature = 5;
        return {a[0] + w * ac[0], a[1] + w * ac[1], a[2] + w * ac[2]};
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        feature = 4;
        const V3 bc = Sub(c, b);
        return {b[0] + w * bc[0], b[1] + w * bc[1], b[2] + w * bc[2]};
    }
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    feature = 6;
    return {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
}

// Triangles of the target in a uniform grid of cells, for nearest-point queries.
class TriangleGrid {
public:
    explicit TriangleGrid(const KMeshPatch& mesh) {
        std::unordered_map<const KMeshNode*, int> nodeIndex;
        nodeIndex.reserve(mesh.GetNodeCount());
        for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
            KeepProgressAlive();
            nodeIndex[n] = static_cast<int>(m_points.size());
            m_points.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
        }
        int faceNumber = 0;
        for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
            KeepProgressAlive();
            ++faceNumber;
            // Polygons are split into fans.
            for (int k = 2; k + 1 <= f->m_nEdgeNum; ++k) {
                const KMeshNode* a = f->GetNode(1);
                const KMeshNode* b = f->GetNode(k);
                const KMeshNode* c = f->GetNode(k + 1);
                if (!a || !b || !c) continue;
                m_tris.push_back({nodeIndex[a], nodeIndex[b], nodeIndex[c]});
                m_triFace.push_back(faceNumber);
            }
        }
        V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (const V3& p : m_points)
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
        m_diag = m_points.empty() ? 0.0 : Norm(Sub(hi, lo));
        BuildNormals();
        if (m_tris.empty()) return;
        // Cells about one edge long: a query then looks at a few triangles per cell.
        double edges = 0.0;
        for (const auto& t : m_tris) {
            KeepProgressAlive();
            for (int k = 0; k < 3; ++k) edges += Norm(Sub(m_points[t[k]], m_points[t[(k + 1) % 3]]));
        }
        m_cell = std::max(edges / (3.0 * m_tris.size()), m_diag * 1e-3);
        // Not more cells than 24 per triangle (six bytes each), for meshes of very uneven edges
        // and for round ones, whose bounding box is mostly empty: the cells then grow until they
        // are a few edges long.
        while ((hi[0] - lo[0]) / m_cell * (hi[1] - lo[1]) / m_cell * (hi[2] - lo[2]) / m_cell >
               24.0 * m_tris.size())
            m_cell *= 1.5;
        for (int c = 0; c < 3; ++c) {
            m_lo[c] = lo[c];
            m_size[c] = std::max(1, static_cast<int>((hi[c] - lo[c]) / m_cell) + 1);
        }
        // Each cell's triangles in triangle order, one cell after another: counted first, then
        // filled in.
        const size_t cellCount = static_cast<size_t>(m_size[0]) * m_size[1] * m_size[2];
        m_cellStart.assign(cellCount + 1, 0);
        std::vector<int> fill;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (size_t c = 0; c < cellCount; ++c) m_cellStart[c + 1] += m_cellStart[c];
                m_cellTris.resize(static_cast<size_t>(m_cellStart[cellCount]));
                fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
            }
            for (int t = 0; t < static_cast<int>(m_tris.size()); ++t) {
                KeepProgressAlive();
                int a[3], b[3];
                for (int c = 0; c < 3; ++c) {
                    double mn = 1e300, mx = -1e300;
                    for (int k = 0; k < 3; ++k) {
                        mn = std::min(mn, m_points[m_tris[t][k]][c]);
                        mx = std::max(mx, m_points[m_tris[t][k]][c]);
                    }
                    a[c] = CellOf(mn, c);
                    b[c] = CellOf(mx, c);
                }
                for (int i = a[0]; i <= b[0]; ++i)
                    for (int j = a[1]; j <= b[1]; ++j)
                        for (int k = a[2]; k <= b[2]; ++k) {
                            const size_t cell = Cell(i, j, k);
                            if (pass == 0)
                                ++m_cellStart[cell + 1];
                            else
                                m_cellTris[static_cast<size_t>(fill[cell]++)] = t;
                        }
            }
        }
        m_stamp.assign(m_tris.size(), -1);
        BuildEmptyDistances();
        m_spheres.reserve(m_tris.size());
        for (const auto& t : m_tris) {
            KeepProgressAlive();
            const V3& a = m_points[t[0]];
            const V3& b = m_points[t[1]];
            const V3& c = m_points[t[2]];
            const V3 centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
            const double radius = std::max({Norm(Sub(a, centre)), Norm(Sub(b, centre)), Norm(Sub(c, centre))});
            // A little more than the radius, so rounding never drops the nearest triangle.
            m_spheres.push_back({centre, radius * (1 + 1e-9) + 1e-12 * m_diag});
        }
    }

    double Diagonal() const { return m_diag; }
    bool Empty() const { return m_tris.empty(); }

    // Surface normal of the mesh at the point nearest to p (not normalised); distance receives
    // the distance to that point (infinity for an empty mesh). hint, when given: a triangle to
    // look at first (-1 for none), and then the nearest one.
    V3 NormalNear(const V3& p, double* distance = nullptr, V3* nearest = nullptr, int* face = nullptr,
                  int* hint = nullptr) {
        if (distance) *distance = std::numeric_limits<double>::infinity();
        if (m_tris.empty()) return {0, 0, 0};
        double best = std::numeric_limits<double>::infinity();
        int bestTri = -1, bestFeature = 6;
        V3 bestPoint{0, 0, 0};
        SearchRings(
            p,
            [&](int t) {
                V3 x;
                int feature;
                double d;
                if (!Reach(p, t, best, x, feature, d)) return;
                if (d < best) {
                    best = d;
                    bestTri = t;
                    bestFeature = feature;
                    bestPoint = x;
                }
            },
            [&](double beyond) { return bestTri >= 0 && best <= beyond; },
            [&] { return bestTri >= 0 ? best : std::numeric_limits<double>::infinity(); }, hint ? *hint : -1);
        if (hint) *hint = bestTri;
        if (distance) *distance = best;
        if (nearest) *nearest = bestPoint;
        if (face) *face = bestTri < 0 ? 0 : m_triFace[bestTri];
        if (bestTri < 0) return {0, 0, 0};
        return FeatureNormal(bestTri, bestFeature);
    }

    // The nearest point x of triangle t to p, its feature and distance d; false, with nothing
    // worked out, when the triangle's bounding sphere or its plane shows it is no nearer than
    // within.
    bool Reach(const V3& p, int t, double within, V3& x, int& feature, double& d) const {
        const V3& centre = m_spheres[t].first;
        const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        const double reach = within + m_spheres[t].second;
        if (dx * dx + dy * dy + dz * dz >= reach * reach) return false;
        // Most triangles that pass near a point on the surface lie beside it, tilted away; a
        // little slack keeps rounding from dropping one that is as near as within.
        const V3& n = m_faceNormals[t];
        if (std::fabs(dx * n[0] + dy * n[1] + dz * n[2]) > within * (1 + 1e-9) + 1e-12 * m_diag) return false;
        feature = 6;
        x = ClosestOnTriangle(p, m_points[m_tris[t][0]], m_points[m_tris[t][1]], m_points[m_tris[t][2]], feature);
        d = Norm(Sub(x, p));
        return true;
    }

    // The walk of a query: the shells of cells around p's cell, ring after ring, from the nearest
    // ring that holds a triangle; visit(t) once per query for each triangle met. After each ring,
    // done(beyond) says whether to stop, beyond being the least distance from p of anything in a
    // later ring. Once radius() is finite (nothing farther than it from p matters any more), the
    // walk ends with the cells of the box around that ball instead of whole rings: a point near
    // the side of its cell then looks at the one or two cells across it, not at all 26 around.
    // first: a triangle to visit before all others (-1 for none); one near p lets the bounding
    // spheres turn most of the others away unexamined.
    template <class Visit, class Done, class Radius>
    void SearchRings(const V3& p, Visit&& visit, Done&& done, Radius&& radius, int first = -1) {
        ++m_query;
        if (first >= 0 && first < static_cast<int>(m_tris.size())) {
            m_stamp[first] = m_query;
            visit(first);
        }
        int q[3];
        // Distance from p to the sides of its cell: everything beyond ring r is at least r cells
        // plus this far away.
        double wall = std::numeric_limits<double>::infinity();
        for (int c = 0; c < 3; ++c) {
            q[c] = CellOf(p[c], c);
            const double cellLo = m_lo[c] + q[c] * m_cell;
            wall = std::min({wall, std::max(0.0, p[c] - cellLo), std::max(0.0, cellLo + m_cell - p[c])});
        }
        const int maxRing = std::max({m_size[0], m_size[1], m_size[2]});
        for (int r = m_emptyDistance[Cell(q[0], q[1], q[2])]; r <= maxRing; ++r) {
            // The cells of the shell at distance r only: all of k where i or j is on the shell,
            // else just the two ends.
            for (int i = q[0] - r; i <= q[0] + r; ++i)
                for (int j = q[1] - r; j <= q[1] + r; ++j) {
                    const bool side = std::abs(i - q[0]) == r || std::abs(j - q[1]) == r;
                    const int kStep = side || r == 0 ? 1 : 2 * r;
                    for (int k = q[2] - r; k <= q[2] + r; k += kStep) {
                        if (i < 0 || j < 0 || k < 0 || i >= m_size[0] || j >= m_size[1] || k >= m_size[2])
                            continue;
                        VisitCell(Cell(i, j, k), visit);
                    }
                }
            if (done(r * m_cell + wall)) break;
            const double reach = radius();
            if (!std::isfinite(reach)) continue;
            // Every triangle that still matters meets the ball, so it is listed in a cell of the
            // box around it; the cells of the rings walked so far are done.
            int lo[3], hi[3];
            for (int c = 0; c < 3; ++c) {
                lo[c] = CellOf(p[c] - reach, c);
                hi[c] = CellOf(p[c] + reach, c);
            }
            for (int i = lo[0]; i <= hi[0]; ++i)
                for (int j = lo[1]; j <= hi[1]; ++j)
                    for (int k = lo[2]; k <= hi[2]; ++k)
                        if (std::max({std::abs(i - q[0]), std::abs(j - q[1]), std::abs(k - q[2])}) > r)
                            VisitCell(Cell(i, j, k), visit);
            break;
        }
    }

    template <class Visit>
    void VisitCell(size_t cell, Visit& visit) {
        for (int e = m_cellStart[cell]; e < m_cellStart[cell + 1]; ++e) {
            const int t = m_cellTris[static_cast<size_t>(e)];
            if (m_stamp[t] == m_query) continue;
            m_stamp[t] = m_query;
            visit(t);
        }
    }

    // The surface normal at a point of triangle t: its corner's (feature 0-2), its side's
    // (3-5: sides ab, bc, ca) or its own (6).
    V3 FeatureNormal(int t, int feature) const {
        const auto& tri = m_tris[t];
        if (feature < 3) return m_vertexNormals[tri[feature]];
        if (feature < 6) {
            V3 n = m_faceNormals[t];
            const auto [begin, end] = m_sideRange[3 * static_cast<size_t>(t) + (feature - 3)];
            for (int i = begin; i < end; ++i) {
                const int u = m_sideFaces[i];
                if (u != t)
                    for (int c = 0; c < 3; ++c) n[c] += m_faceNormals[u][c];
            }
            return n;
        }
        return m_faceNormals[t];
    }

    // The surface normals (not normalised) at the nearest points of the triangles whose distance
    // from p is within margin of the nearest one's, the nearest one's first; nearest receives the
    // nearest point. Empty for an empty mesh. hint as in NormalNear.
    void NormalsNear(const V3& p, double margin, std::vector<V3>& normals, V3& nearest, int* hint = nullptr) {
        normals.clear();
        if (m_tris.empty()) return;
        double best = std::numeric_limits<double>::infinity();
        m_near.clear();
        SearchRings(
            p,
            [&](int t) {
                V3 x;
                int feature;
                double d;
                if (!Reach(p, t, best + margin, x, feature, d)) return;
                if (d <= best + margin) m_near.push_back({d, t * 8 + feature});
                if (d < best) {
                    best = d;
                    nearest = x;
                }
            },
            [&](double beyond) { return !m_near.empty() && best + margin <= beyond; },
            [&] { return m_near.empty() ? std::numeric_limits<double>::infinity() : best + margin; },
            hint ? *hint : -1);
        // The nearest first.
        int first = 0;
        for (size_t i = 0; i < m_near.size(); ++i)
            if (m_near[i].first == best) {
                first = m_near[i].second;
                break;
            }
        normals.push_back(FeatureNormal(first / 8, first % 8));
        if (hint) *hint = first / 8;
        for (const auto& [d, t] : m_near)
            if (d <= best + margin && t != first) normals.push_back(FeatureNormal(t / 8, t % 8));
    }

private:
    static long long EdgeKey(int a, int b) {
        return a < b ? (static_cast<long long>(a) << 32) | b : (static_cast<long long>(b) << 32) | a;
    }

    void BuildNormals() {
        m_faceNormals.resize(m_tris.size());
        m_vertexNormals.assign(m_points.size(), {0, 0, 0});
        for (size_t t = 0; t < m_tris.size(); ++t) {
            KeepProgressAlive();
            const V3* p[3] = {&m_points[m_tris[t][0]], &m_points[m_tris[t][1]], &m_points[m_tris[t][2]]};
            m_faceNormals[t] = Unit(Cross(Sub(*p[1], *p[0]), Sub(*p[2], *p[0])));
            for (int k = 0; k < 3; ++k) {
                const V3 u = Unit(Sub(*p[(k + 1) % 3], *p[k])), v = Unit(Sub(*p[(k + 2) % 3], *p[k]));
                const double angle = std::acos(std::clamp(Dot(u, v), -1.0, 1.0));
                for (int c = 0; c < 3; ++c) m_vertexNormals[m_tris[t][k]][c] += angle * m_faceNormals[t][c];
            }
        }
        // The triangles on each side, in triangle order: the sides sorted by their corners.
        std::vector<std::pair<long long, int>> sides(3 * m_tris.size());
        for (size_t t = 0; t < m_tris.size(); ++t)
            for (int k = 0; k < 3; ++k)
                sides[3 * t + k] = {EdgeKey(m_tris[t][k], m_tris[t][(k + 1) % 3]), static_cast<int>(3 * t + k)};
        std::sort(sides.begin(), sides.end());
        m_sideFaces.resize(sides.size());
        m_sideRange.resize(sides.size());
        for (size_t i = 0; i < sides.size();) {
            KeepProgressAlive();
            size_t j = i;
            while (j < sides.size() && sides[j].first == sides[i].first) ++j;
            for (size_t s = i; s < j; ++s) {
                m_sideFaces[s] = sides[s].second / 3;
                m_sideRange[sides[s].second] = {static_cast<int>(i), static_cast<int>(j)};
            }
            i = j;
        }
    }

    // For every cell the number of rings around it, in cells (the chessboard distance), to the
    // nearest cell that holds a triangle, or kFar where that is farther (a walk may start nearer
    // than need be, never farther): two sweeps, each taking the neighbours already swept.
    void BuildEmptyDistances() {
        constexpr int kFar = std::numeric_limits<uint16_t>::max();
        const size_t cellCount = m_cellStart.size() - 1;
        m_emptyDistance.assign(cellCount, kFar);
        for (size_t c = 0; c < cellCount; ++c)
            if (m_cellStart[c + 1] > m_cellStart[c]) m_emptyDistance[c] = 0;
        // Forward over i, j, k ascending, then backward over all three descending. A cell takes
        // the 13 neighbours that come before it in the sweep's order; away from the sides of the
        // grid they are all there, at fixed steps in the cell numbering (negated going backward).
        std::array<std::ptrdiff_t, 13> before{};
        size_t count = 0;
        for (int di = -1; di <= 0; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                for (int dk = -1; dk <= 1; ++dk)
                    if (di < 0 || dj < 0 || (dj == 0 && dk < 0))
                        before[count++] = (static_cast<std::ptrdiff_t>(di) * m_size[1] + dj) * m_size[2] + dk;
        auto sweep = [&](int step) {
            const int i0 = step > 0 ? 0 : m_size[0] - 1, j0 = step > 0 ? 0 : m_size[1] - 1,
                      k0 = step > 0 ? 0 : m_size[2] - 1;
            for (int i = i0; i >= 0 && i < m_size[0]; i += step)
                for (int j = j0; j >= 0 && j < m_size[1]; j += step) {
                    KeepProgressAlive();
                    const bool insideIJ = i > 0 && i + 1 < m_size[0] && j > 0 && j + 1 < m_size[1];
                    for (int k = k0; k >= 0 && k < m_size[2]; k += step) {
                        const size_t cell = Cell(i, j, k);
                        uint16_t& d = m_emptyDistance[cell];
                        if (d == 0) continue;
                        int least = d;
                        if (insideIJ && k > 0 && k + 1 < m_size[2]) {
                            // (least is at most kFar, so a neighbour at kFar never lowers it.)
                            const std::ptrdiff_t here = static_cast<std::ptrdiff_t>(cell);
                            for (const std::ptrdiff_t o : before)
                                least = std::min<int>(least, m_emptyDistance[static_cast<size_t>(here + step * o)] + 1);
                        } else {
                            for (int di = -1; di <= 0; ++di)
                                for (int dj = -1; dj <= 1; ++dj)
                                    for (int dk = -1; dk <= 1; ++dk) {
                                        if (di == 0 && (dj > 0 || (dj == 0 && dk >= 0))) continue;
                                        const int a = i + step * di, b = j + step * dj, c = k + step * dk;
                                        if (a < 0 || b < 0 || c < 0 || a >= m_size[0] || b >= m_size[1] ||
                                            c >= m_size[2])
                                            continue;
                                        least = std::min<int>(least, m_emptyDistance[Cell(a, b, c)] + 1);
                                    }
                        }
                        d = static_cast<uint16_t>(least);
                    }
                }
        };
        sweep(1);
        sweep(-1);
    }

    int CellOf(double x, int c) const {
        const double t = (x - m_lo[c]) / m_cell;
        if (!(t > 0.0)) return 0;
        return std::min(m_size[c] - 1, static_cast<int>(t));
    }
    size_t Cell(int i, int j, int k) const {
        return (static_cast<size_t>(i) * m_size[1] + j) * m_size[2] + k;
    }

    std::vector<V3> m_points;
    std::vector<std::array<int, 3>> m_tris;
    std::vector<int> m_triFace;  // 1-based position of each triangle's face in the face list
    std::vector<V3> m_faceNormals, m_vertexNormals;
    // Triangles by side: side k of triangle t (corners k and k + 1) has the triangles
    // m_sideFaces[begin, end) of m_sideRange[3 t + k], itself among them.
    std::vector<int> m_sideFaces;
    std::vector<std::pair<int, int>> m_sideRange;
    double m_diag = 0.0, m_cell = 1.0;
    double m_lo[3] = {0, 0, 0};
    int m_size[3] = {1, 1, 1};
    std::vector<int> m_cellStart;  // cell c lists m_cellTris[m_cellStart[c], m_cellStart[c + 1])
    std::vector<int> m_cellTris;
    std::vector<int> m_stamp;
    std::vector<std::pair<V3, double>> m_spheres;  // by triangle: centre and radius around it
    std::vector<uint16_t> m_emptyDistance;  // by cell: rings to the nearest cell with a triangle
    std::vector<std::pair<double, int>> m_near;  // NormalsNear's candidates: distance, 8 * triangle + feature
    int m_query = 0;
};

}  // namespace

struct SurfaceLocator::Grid : TriangleGrid {
    using TriangleGrid::TriangleGrid;
};

SurfaceLocator::SurfaceLocator(const KMeshPatch& surface) : m_grid(std::make_unique<Grid>(surface)) {}

SurfaceLocator::~SurfaceLocator() = default;

bool SurfaceLocator::Nearest(const double p[3], double point[3], double normal[3], int* hint) {
    if (m_grid->Empty() || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    V3 x;
    const V3 n = m_grid->NormalNear({p[0], p[1], p[2]}, nullptr, &x, nullptr, hint);
    for (int c = 0; c < 3; ++c) {
        point[c] = x[c];
        normal[c] = n[c];
    }
    return true;
}

bool SurfaceLocator::NearestNormals(const double p[3], double margin, double point[3],
                                    std::vector<std::array<double, 3>>& normals, int* hint) {
    normals.clear();
    if (m_grid->Empty() || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    V3 x{0, 0, 0};
    m_grid->NormalsNear({p[0], p[1], p[2]}, margin, normals, x, hint);
    for (int c = 0; c < 3; ++c) point[c] = x[c];
    return !normals.empty();
}

bool SurfaceLocator::NearestFace(const double p[3], double point[3], int& face) {
    face = 0;
    if (m_grid->Empty() || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    V3 x;
    m_grid->NormalNear({p[0], p[1], p[2]}, nullptr, &x, &face);
    for (int c = 0; c < 3; ++c) point[c] = x[c];
    return face > 0;
}

namespace {

// L2 stretch of one triangle's map m_sourceCoord -> m_mappedCoord (the source first scaled to
// the image's area); false for a triangle that does not count. area receives the image's area.
bool TriangleStretch(const KMeshNode* const n[3], bool verbose, double& L, double& area) {
    const double At = TriangleArea(n[0]->m_mappedCoord, n[1]->m_mappedCoord, n[2]->m_mappedCoord);
    const double As = TriangleArea(n[0]->m_sourceCoord, n[1]->m_sourceCoord, n[2]->m_sourceCoord);
    if (As == 0.0 && verbose) std::printf("A1==0\n");
    if (At == 0.0 && verbose) std::printf("A2==0\n");
    if (!(As > 0.0) || !(At > 0.0)) return false;
    const double scale = std::sqrt(At / As);
    V3 src[3], dst[3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) {
            src[k][c] = scale * n[k]->m_sourceCoord[c];
            dst[k][c] = n[k]->m_mappedCoord[c];
        }
    double s[3], t[3], qx[3], qy[3];
    LayFlat(src, s, t);
    LayFlat(dst, qx, qy);
    const double A = 0.5 * ((s[1] - s[0]) * (t[2] - t[0]) - (s[2] - s[0]) * (t[1] - t[0]));
    if (A == 0.0) {
        if (verbose) std::printf("A==0, A1=%.5f\n", As);
        return false;
    }
    const double Ss[2] = {
        (qx[0] * (t[1] - t[2]) + qx[1] * (t[2] - t[0]) + qx[2] * (t[0] - t[1])) / (2 * A),
        (qy[0] * (t[1] - t[2]) + qy[1] * (t[2] - t[0]) + qy[2] * (t[0] - t[1])) / (2 * A)};
    const double St[2] = {
        (qx[0] * (s[2] - s[1]) + qx[1] * (s[0] - s[2]) + qx[2] * (s[1] - s[0])) / (2 * A),
        (qy[0] * (s[2] - s[1]) + qy[1] * (s[0] - s[2]) + qy[2] * (s[1] - s[0])) / (2 * A)};
    L = std::sqrt((Ss[0] * Ss[0] + Ss[1] * Ss[1] + St[0] * St[0] + St[1] * St[1]) / 2.0);
    if (L < 1.0 && verbose) std::printf("L2 = %.5f\n", L);
    area = At;
    return L > 0.0;
}

}  // namespace

double ComputeStretch(KMeshPatch* mesh, bool verbose) {
    if (!mesh) return 0.0;
    double totalStretch = 0.0, totalArea = 0.0;
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        KeepProgressAlive();
        if (f->m_nEdgeNum != 3) continue;
        const KMeshNode* n[3] = {f->GetNode(1), f->GetNode(2), f->GetNode(3)};
        if (!n[0] || !n[1] || !n[2]) continue;
        double L = 0.0, At = 0.0;
        if (!TriangleStretch(n, verbose, L, At)) continue;
        const double term = At * L * L;
        if (term < 0.0) {
            if (verbose) std::printf("demon = %.5f\n", term);
            break;
        }
        totalStretch += term;
        totalArea += At;
    }
    if (!(totalArea > 0.0)) return 0.0;
    return std::sqrt(totalStretch / totalArea);
}

std::vector<double> ComputeFaceStretch(const KMeshPatch& mesh) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(mesh.GetFaceCount()));
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        double L = 0.0, At = 0.0;
        const KMeshNode* n[3] = {nullptr, nullptr, nullptr};
        if (f->m_nEdgeNum == 3) n[0] = f->GetNode(1), n[1] = f->GetNode(2), n[2] = f->GetNode(3);
        const bool counts = n[0] && n[1] && n[2] && TriangleStretch(n, false, L, At);
        values.push_back(counts ? L : 0.0);
    }
    return values;
}

FlipCount CountFlippedTriangles(const KMeshPatch& result, const KMeshPatch& target,
                                std::vector<char>* perFace) {
    FlipCount count;
    if (perFace) perFace->assign(result.GetFaceCount(), 0);
    TriangleGrid grid(target);
    if (grid.Empty()) return count;
    const double minArea = 1e-12 * grid.Diagonal() * grid.Diagonal();
    const double faces = std::max(1, result.GetFaceCount());
    int index = 0, hint = -1;  // faces that follow one another mostly lie side by side
    for (KMeshFace* f : Items<KMeshFace>(result.m_faceList)) {
        ReportProgress("Looking for folded faces", index / faces);
        char* mark = perFace ? &(*perFace)[index] : nullptr;
        ++index;
        for (int k = 2; k + 1 <= f->m_nEdgeNum; ++k) {
            const KMeshNode* a = f->GetNode(1);
            const KMeshNode* b = f->GetNode(k);
            const KMeshNode* c = f->GetNode(k + 1);
            if (!a || !b || !c) continue;
            const V3 n = Cross(Sub(b->m_coord, a->m_coord), Sub(c->m_coord, a->m_coord));
            if (!(0.5 * Norm(n) >= minArea)) {
                ++count.degenerate;
                if (mark && *mark == 0) *mark = 2;
                continue;
            }
            const V3 centre{(a->m_coord[0] + b->m_coord[0] + c->m_coord[0]) / 3.0,
                            (a->m_coord[1] + b->m_coord[1] + c->m_coord[1]) / 3.0,
                            (a->m_coord[2] + b->m_coord[2] + c->m_coord[2]) / 3.0};
            ++count.faces;
            if (Dot(n, grid.NormalNear(centre, nullptr, nullptr, nullptr, &hint)) < 0.0) {
                ++count.flipped;
                if (mark) *mark = 1;
            }
        }
    }
    return count;
}

double MaxDistanceToSurface(const KMeshPatch& points, const KMeshPatch& target) {
    TriangleGrid grid(target);
    double worst = 0.0;
    for (KMeshNode* n : Items<KMeshNode>(points.m_nodeList)) {
        double d = std::numeric_limits<double>::infinity();
        if (std::isfinite(n->m_coord[0]) && std::isfinite(n->m_coord[1]) && std::isfinite(n->m_coord[2]))
            grid.NormalNear({n->m_coord[0], n->m_coord[1], n->m_coord[2]}, &d);
        worst = std::max(worst, d);
    }
    return worst;
}
