#include "crossparam/refine/map_refinement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "crossparam/refine/disc_relayout.h"
#include "crossparam/refine/feature_warp.h"
#include "kernel/progress.h"
#include "kernel/vec3.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

using namespace vec3;

// Scaled by the reciprocal length (the refinement's figures were settled with this rounding).
V3 Unit(const V3& a) {
    const double n = Norm(a);
    return n > 0.0 ? Mul(a, 1.0 / n) : V3{0, 0, 0};
}

// Barycentric weights of the point of triangle abc nearest to p; distance receives how far p is.
std::array<double, 3> NearestWeights(const V3& p, const V3& a, const V3& b, const V3& c, double& distance) {
    const V3 ab = Sub(b, a), ac = Sub(c, a);
    const double d00 = Dot(ab, ab), d01 = Dot(ab, ac), d11 = Dot(ac, ac);
    const double den = d00 * d11 - d01 * d01;
    std::array<double, 3> w{1.0 / 3, 1.0 / 3, 1.0 / 3};
    if (den > 0.0) {
        const V3 ap = Sub(p, a);
        const double d20 = Dot(ap, ab), d21 = Dot(ap, ac);
        const double v = (d11 * d20 - d01 * d21) / den, u = (d00 * d21 - d01 * d20) / den;
        w = {1.0 - v - u, v, u};
        // Outside: clamp and share the rest, good enough for points that lie on the triangle.
        double sum = 0.0;
        for (double& x : w) sum += (x = std::max(0.0, x));
        if (sum > 0.0)
            for (double& x : w) x /= sum;
    }
    const V3 q = Add(Add(Mul(a, w[0]), Mul(b, w[1])), Mul(c, w[2]));
    distance = Norm(Sub(p, q));
    return w;
}

// How much nearer one part of the surface must be than another before a judge of the map is
// sure to take it: rounding of the measure and of the written result's six decimals.
double TieMargin(double diag) { return 1e-6 * diag + 2e-6; }

// Whether a triangle of normal n (any length) with the given centre faces against T's surface,
// whichever of the nearly equally near parts of it is taken; false, with normals empty, when T
// cannot be asked. point receives the point of T nearest to the centre, normals those parts'.
bool FacesAgainst(SurfaceLocator& locator, const V3& centre, const V3& n, double margin, double point[3],
                  std::vector<std::array<double, 3>>& normals, int* hint) {
    if (!locator.NearestNormals(centre.data(), margin, point, normals, hint)) return false;
    for (const auto& normal : normals)
        if (Dot(n, ToV3(normal.data())) < 0.0) return true;
    return false;
}

// Diagonal of the bounding box of a mesh's nodes.
double Diagonal(const KMeshPatch& mesh) {
    V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    return mesh.GetNodeCount() > 0 ? Norm(Sub(hi, lo)) : 0.0;
}

// The map over the triangles, as index arrays, with what the energy needs of the source side.
class Problem {
public:
    Problem(const std::vector<std::array<KMeshNode*, 3>>& triangles, SurfaceLocator& locator, double diag)
        : m_locator(locator), m_minArea(1e-12 * diag * diag), m_tieMargin(TieMargin(diag)) {
        std::unordered_map<const KMeshNode*, int> index;
        for (const auto& t : triangles) {
            KeepProgressAlive();
            if (!t[0] || !t[1] || !t[2]) continue;
            std::array<int, 3> tri;
            for (int k = 0; k < 3; ++k) {
                auto [it, added] = index.emplace(t[k], static_cast<int>(m_nodes.size()));
                if (added) {
                    m_nodes.push_back(t[k]);
                    m_src.push_back(ToV3(t[k]->m_sourceCoord));
                    m_img.push_back(ToV3(t[k]->m_mappedCoord));
                }
                tri[k] = it->second;
            }
            m_tris.push_back(tri);
        }
        m_index = std::move(index);
        m_trisAt.resize(m_nodes.size());
        m_neighbours.resize(m_nodes.size());
        m_bad.assign(m_tris.size(), -1);
        m_triHint.assign(m_tris.size(), -1);
        m_fixed.assign(m_nodes.size(), 0);
        m_normal.assign(m_nodes.size(), V3{0, 0, 0});
        m_nodeHint.assign(m_nodes.size(), -1);
        for (int t = 0; t < static_cast<int>(m_tris.size()); ++t) {
            const auto& tri = m_tris[t];
            for (int k = 0; k < 3; ++k) {
                m_trisAt[tri[k]].push_back(t);
                m_neighbours[tri[k]].push_back(tri[(k + 1) % 3]);
                m_neighbours[tri[k]].push_back(tri[(k + 2) % 3]);
            }
            const V3 p[3] = {m_src[tri[0]], m_src[tri[1]], m_src[tri[2]]};
            const double area = 0.5 * Norm(Cross(Sub(p[1], p[0]), Sub(p[2], p[0])));
            m_area.push_back(area);
            std::array<double, 3> cot{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const V3 u = Sub(p[(k + 1) % 3], p[k]), v = Sub(p[(k + 2) % 3], p[k]);
                const double s = Norm(Cross(u, v));
                cot[k] = s > 0.0 ? Dot(u, v) / s : 0.0;
            }
            m_cot.push_back(cot);
            m_sourceArea += area;
        }
        for (auto& n : m_neighbours) {
            std::sort(n.begin(), n.end());
            n.erase(std::unique(n.begin(), n.end()), n.end());
        }
        for (int i = 0; i < static_cast<int>(m_nodes.size()); ++i) UpdateNormal(i);
        UpdateScale();
    }

    int NodeCount() const { return static_cast<int>(m_nodes.size()); }
    int Index(const KMeshNode* n) const {
        auto it = m_index.find(n);
        return it == m_index.end() ? -1 : it->second;
    }
    KMeshNode* Node(int i) const { return m_nodes[i]; }
    const std::vector<std::array<int, 3>>& Triangles() const { return m_tris; }
    const std::vector<int>& TrianglesAt(int i) const { return m_trisAt[i]; }
    const std::vector<int>& Neighbours(int i) const { return m_neighbours[i]; }
    void Fix(int i) { m_fixed[i] = 1; }
    bool Fixed(int i) const { return m_fixed[i] != 0; }
    const V3& Image(int i) const { return m_img[i]; }
    double TotalSourceArea() const { return m_sourceArea; }
    const V3& Source(int i) const { return m_src[i]; }

    // The images are scaled to the source area as a whole (the judge's convention); the scale is
    // refreshed between sweeps as the images move. Keeps each image's area.
    void UpdateScale() {
        m_imageArea.resize(m_tris.size());
        double imageArea = 0.0;
        for (size_t t = 0; t < m_tris.size(); ++t) imageArea += (m_imageArea[t] = ImageArea(m_tris[t]));
        m_scale2 = imageArea > 0.0 ? m_sourceArea / imageArea : 1.0;
    }

    double ImageArea(const std::array<int, 3>& t) const {
        return 0.5 * Norm(Cross(Sub(m_img[t[1]], m_img[t[0]]), Sub(m_img[t[2]], m_img[t[0]])));
    }

    // Symmetric Dirichlet energy of triangle t times its source area.
    double Energy(int t) const { return Energy(t, ImageArea(m_tris[t])); }

    // The same, given the image's area a.
    double Energy(int t, double a) const {
        const auto& tri = m_tris[t];
        if (!(a > 0.0)) return std::numeric_limits<double>::infinity();
        double d = 0.0;
        for (int k = 0; k < 3; ++k)
            d += 0.5 * m_cot[t][k] * Dot(Sub(m_img[tri[(k + 1) % 3]], m_img[tri[(k + 2) % 3]]),
                                         Sub(m_img[tri[(k + 1) % 3]], m_img[tri[(k + 2) % 3]]));
        const double a1 = m_area[t];
        return m_scale2 * d + d * a1 * a1 / (m_scale2 * a * a);
    }

    // UpdateScale, then the energy of all triangles; each image's area is worked out once.
    double UpdateScaleAndEnergy() {
        UpdateScale();
        double e = 0.0;
        for (size_t t = 0; t < m_tris.size(); ++t) e += Energy(static_cast<int>(t), m_imageArea[t]);
        return e;
    }

    double RingEnergy(int v) const {
        double e = 0.0;
        for (int t : m_trisAt[v]) e += Energy(t);
        return e;
    }

    // Determinant of the map's Jacobian on triangle t, the images scaled to the source area: the
    // image's area signed by the surface normals at its corners, over the source's.
    double Determinant(int t) const {
        const auto& tri = m_tris[t];
        const V3 up = m_judged ? m_up[t] : Add(Add(m_normal[tri[0]], m_normal[tri[1]]), m_normal[tri[2]]);
        const V3 n = Cross(Sub(m_img[tri[1]], m_img[tri[0]]), Sub(m_img[tri[2]], m_img[tri[0]]));
        return m_area[t] > 0.0 ? 0.5 * Dot(n, Unit(up)) * m_scale2 / m_area[t] : 0.0;
    }

    // An energy of triangle t that stays finite on folded images and falls as they unfold
    // (Garanzha et al., "Foldover-free maps in 50 lines of code", 2021), times the source area:
    // ((1 - w) trace(J^T J) + w (det^2 J + 1)) / chi(det J), where chi(D) = (D + sqrt(eps^2 +
    // D^2)) / 2 is about D for D well above eps and small but positive for D below zero.
    double Untangling(int t, double eps) const {
        constexpr double kAreaWeight = 1.0 / 128;
        const auto& tri = m_tris[t];
        const double a1 = m_area[t];
        if (!(a1 > 0.0)) return 0.0;
        double d = 0.0;
        for (int k = 0; k < 3; ++k)
            d += 0.5 * m_cot[t][k] * Dot(Sub(m_img[tri[(k + 1) % 3]], m_img[tri[(k + 2) % 3]]),
                                         Sub(m_img[tri[(k + 1) % 3]], m_img[tri[(k + 2) % 3]]));
        const double trace = d * m_scale2 / a1;
        const double det = Determinant(t);
        const double chi = Chi(det, eps);
        if (!(chi > 0.0)) return std::numeric_limits<double>::infinity();
        return a1 * ((1.0 - kAreaWeight) * trace + kAreaWeight * (det * det + 1.0)) / chi;
    }

    // The normal of T that judges triangle t: at the point nearest to its centre, the one it
    // faces least along where the centre is about as near to several parts of T.
    V3 JudgingNormal(int t) const {
        const auto& tri = m_tris[t];
        const V3 n = Cross(Sub(m_img[tri[1]], m_img[tri[0]]), Sub(m_img[tri[2]], m_img[tri[0]]));
        const V3 centre = Mul(Add(Add(m_img[tri[0]], m_img[tri[1]]), m_img[tri[2]]), 1.0 / 3);
        double point[3];
        V3 up = Add(Add(m_normal[tri[0]], m_normal[tri[1]]), m_normal[tri[2]]);
        if (!m_locator.NearestNormals(centre.data(), m_tieMargin, point, m_near, &m_triHint[t])) return up;
        double least = std::numeric_limits<double>::infinity();
        for (const auto& normal : m_near) {
            const V3 unit = Unit(ToV3(normal.data()));
            if (Dot(n, unit) < least) {
                least = Dot(n, unit);
                up = unit;
            }
        }
        return up;
    }
    // Determinant takes the judging normals of the triangles tris, until DropJudgingNormals; it
    // is asked about no others meanwhile.
    void UseJudgingNormals(const std::vector<int>& tris) {
        m_up.resize(m_tris.size());
        for (int t : tris) {
            KeepProgressAlive();
            m_up[t] = JudgingNormal(t);
        }
        m_judged = true;
    }
    // Determinant takes the corners' normals again.
    void DropJudgingNormals() { m_judged = false; }

    // chi above, written so that it keeps its precision for D far below zero.
    static double Chi(double det, double eps) {
        return det >= 0.0 ? 0.5 * (det + std::sqrt(eps * eps + det * det))
                          : 0.5 * eps * eps / (std::sqrt(eps * eps + det * det) - det);
    }

    double RingUntangling(int v, double eps) const {
        double e = 0.0;
        for (int t : m_trisAt[v]) e += Untangling(t, eps);
        return e;
    }

    // Gradient of the ring energy with respect to the image of v, and a rough second
    // derivative along any direction (the Dirichlet part's).
    V3 RingGradient(int v, double& curvature) const {
        V3 g{0, 0, 0};
        curvature = 0.0;
        for (int t : m_trisAt[v]) {
            const auto& tri = m_tris[t];
            const int k = tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
            const int j = tri[(k + 1) % 3], l = tri[(k + 2) % 3];
            const V3 &qv = m_img[v], &qj = m_img[j], &ql = m_img[l];
            const V3 n = Cross(Sub(qj, qv), Sub(ql, qv));
            const double a = 0.5 * Norm(n);
            if (!(a > 0.0)) continue;
            double d = 0.0;
            for (int c = 0; c < 3; ++c)
                d += 0.5 * m_cot[t][c] * Dot(Sub(m_img[tri[(c + 1) % 3]], m_img[tri[(c + 2) % 3]]),
                                             Sub(m_img[tri[(c + 1) % 3]], m_img[tri[(c + 2) % 3]]));
            const double a1 = m_area[t];
            const double cj = m_cot[t][(k + 1) % 3], cl = m_cot[t][(k + 2) % 3];
            // cot at j weighs the edge v-l, cot at l the edge v-j.
            const V3 dD = Add(Mul(Sub(qv, ql), cj), Mul(Sub(qv, qj), cl));
            const V3 dA = Mul(Cross(Unit(n), Sub(ql, qj)), 0.5);
            const double f = m_scale2 + a1 * a1 / (m_scale2 * a * a);
            g = Add(g, Sub(Mul(dD, f), Mul(dA, 2.0 * d * a1 * a1 / (m_scale2 * a * a * a))));
            curvature += f * std::max(0.0, cj + cl);
        }
        return g;
    }

    // How wrong the image of triangle t is: kFolded when it faces against T's surface or has
    // (almost) no area, 1 when that is in doubt (it stands nearly upright on the surface, and a
    // triangle left just short of folding would fold at the next rounding of its corners; or its
    // centre is far off the surface, or over a part that faces elsewhere than its corners),
    // 0 otherwise. The surface is asked only when the triangle does not plainly agree with its
    // corners' normals. Where the centre is about as near to several parts of the surface (over
    // a sharp valley, inside a thin part), the triangle must face along all of them: which one a
    // judge of the result takes is a matter of rounding.
    static constexpr int kFolded = 1000;
    // Bad's answers are kept until a corner of the triangle moves: the relaxing asks again and
    // again about the same triangles.
    int Bad(int t) const {
        if (m_bad[t] < 0) m_bad[t] = Judge(t);
        return m_bad[t];
    }

    int Judge(int t) const {
        constexpr double kMinCosine = 0.2;
        const auto& tri = m_tris[t];
        const V3 n = Cross(Sub(m_img[tri[1]], m_img[tri[0]]), Sub(m_img[tri[2]], m_img[tri[0]]));
        const double len = Norm(n);
        if (!(0.5 * len >= m_minArea)) return kFolded;
        bool plain = true;
        for (int k = 0; k < 3 && plain; ++k) plain = Dot(n, m_normal[tri[k]]) > 0.9 * len;
        if (plain) return 0;
        const V3 centre = Mul(Add(Add(m_img[tri[0]], m_img[tri[1]]), m_img[tri[2]]), 1.0 / 3);
        double point[3];
        if (FacesAgainst(m_locator, centre, n, m_tieMargin, point, m_near, &m_triHint[t])) return kFolded;
        if (m_near.empty()) return 0;  // T could not be asked
        const V3 unit = Unit(ToV3(m_near.front().data()));
        if (Dot(n, unit) < kMinCosine * len) return 1;
        // Where the surface under the centre faces elsewhere than at the corners (a crease, a
        // thin part), the centre may be about as near to another part of it.
        V3 corners{0, 0, 0};
        for (int k = 0; k < 3; ++k) corners = Add(corners, m_normal[tri[k]]);
        if (Dot(Unit(corners), unit) < 0.5) return 1;
        double longest = 0.0;
        for (int k = 0; k < 3; ++k) longest = std::max(longest, Norm(Sub(m_img[tri[(k + 1) % 3]], m_img[tri[k]])));
        return Norm(Sub(ToV3(point), centre)) > 0.2 * longest ? 1 : 0;
    }

    int RingBad(int v) const {
        int count = 0;
        for (int t : m_trisAt[v]) count += Bad(t);
        return count;
    }

    // Puts x on T, near the image of v: false when the nearest point is far from x (another
    // sheet of the surface) or faces away from the surface at the image.
    bool Project(int v, const V3& x, V3& onSurface, V3& normal) const {
        double point[3], n[3];
        if (!m_locator.Nearest(x.data(), point, n, &m_nodeHint[v])) return false;
        onSurface = ToV3(point);
        normal = Unit(ToV3(n));
        const double step = Norm(Sub(x, m_img[v]));
        return Norm(Sub(onSurface, x)) <= 0.5 * step + 1e-9 && Dot(normal, m_normal[v]) > 0.0;
    }

    // Moves the image of v; returns the old one and its normal for undoing.
    std::pair<V3, V3> Move(int v, const V3& image, const V3& normal) {
        std::pair<V3, V3> old{m_img[v], m_normal[v]};
        m_img[v] = image;
        m_normal[v] = normal;
        m_undoBad.clear();
        for (int t : m_trisAt[v]) {
            m_undoBad.push_back(m_bad[t]);
            m_bad[t] = -1;
        }
        return old;
    }

    // Takes back the Move of v just made (old: what it returned), with the judgements of v's
    // triangles from before it: most trial steps are taken back.
    void Undo(int v, const std::pair<V3, V3>& old) {
        m_img[v] = old.first;
        m_normal[v] = old.second;
        const std::vector<int>& tris = m_trisAt[v];
        for (size_t i = 0; i < tris.size(); ++i) m_bad[tris[i]] = m_undoBad[i];
    }

    const V3& Normal(int v) const { return m_normal[v]; }

    void UpdateNormal(int i) {
        double point[3], n[3];
        if (m_locator.Nearest(m_img[i].data(), point, n, &m_nodeHint[i])) m_normal[i] = Unit(ToV3(n));
        for (int t : m_trisAt[i]) m_bad[t] = -1;
    }

    // Smallest distance of v's image from the lines of the opposite sides of its triangles.
    double Clearance(int v) const {
        double best = std::numeric_limits<double>::infinity();
        for (int t : m_trisAt[v]) {
            const auto& tri = m_tris[t];
            const int k = tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
            const V3 &qj = m_img[tri[(k + 1) % 3]], &ql = m_img[tri[(k + 2) % 3]];
            const double side = Norm(Sub(ql, qj));
            if (side > 0.0) best = std::min(best, Norm(Cross(Sub(m_img[v], qj), Sub(ql, qj))) / side);
        }
        return best;
    }

    // The middle of the region of the tangent plane at v's image where every triangle of v
    // faces along the normal (the ring's corners projected into the plane); false when empty.
    bool KernelCentre(int v, V3& centre) const {
        const V3 n = m_normal[v];
        if (Norm(n) == 0.0) return false;
        const V3 e1 = Unit(std::fabs(n[0]) < 0.9 ? Cross(n, V3{1, 0, 0}) : Cross(n, V3{0, 1, 0}));
        const V3 e2 = Cross(n, e1);
        const V3& o = m_img[v];
        auto flat = [&](const V3& p) { return std::array<double, 2>{Dot(Sub(p, o), e1), Dot(Sub(p, o), e2)}; };
        double reach = 0.0;
        std::vector<std::pair<std::array<double, 2>, std::array<double, 2>>> sides;
        for (int t : m_trisAt[v]) {
            const auto& tri = m_tris[t];
            const int k = tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
            const auto a = flat(m_img[tri[(k + 1) % 3]]), b = flat(m_img[tri[(k + 2) % 3]]);
            sides.push_back({a, b});
            reach = std::max({reach, std::hypot(a[0], a[1]), std::hypot(b[0], b[1])});
        }
        if (!(reach > 0.0)) return false;
        std::vector<std::array<double, 2>> poly = {
            {-2 * reach, -2 * reach}, {2 * reach, -2 * reach}, {2 * reach, 2 * reach}, {-2 * reach, 2 * reach}};
        // Kept a little inside each side, so the centre is not on the edge of the region.
        const double margin = 1e-6 * reach;
        for (const auto& [a, b] : sides) {
            const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
            if (!(len > 0.0)) return false;
            auto inside = [&](const std::array<double, 2>& p) {
                return (dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / len - margin;
            };
            std::vector<std::array<double, 2>> out;
            for (size_t i = 0; i < poly.size(); ++i) {
                const auto& p = poly[i];
                const auto& q = poly[(i + 1) % poly.size()];
                const double sp = inside(p), sq = inside(q);
                if (sp >= 0) out.push_back(p);
                if ((sp >= 0) != (sq >= 0)) {
                    const double s = sp / (sp - sq);
                    out.push_back({p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1])});
                }
            }
            poly = std::move(out);
            if (poly.size() < 3) return false;
        }
        double cx = 0, cy = 0, area = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& p = poly[i];
            const auto& q = poly[(i + 1) % poly.size()];
            const double c = p[0] * q[1] - q[0] * p[1];
            area += c;
            cx += (p[0] + q[0]) * c;
            cy += (p[1] + q[1]) * c;
        }
        if (!(std::fabs(area) > 0.0)) return false;
        cx /= 3 * area;
        cy /= 3 * area;
        centre = Add(o, Add(Mul(e1, cx), Mul(e2, cy)));
        return true;
    }

    void WriteBack() const {
        for (int i = 0; i < NodeCount(); ++i)
            for (int c = 0; c < 3; ++c) m_nodes[i]->m_mappedCoord[c] = m_img[i][c];
    }

private:
    SurfaceLocator& m_locator;
    double m_minArea, m_tieMargin;
    mutable std::vector<int> m_bad;  // Bad per triangle, -1 when not known
    std::vector<int> m_undoBad;      // m_bad of the last Move's triangles before it
    mutable std::vector<std::array<double, 3>> m_near;  // Bad's surface normals
    // Where on T the last query for a triangle's centre or a corner's image found its answer:
    // the next one starts there.
    mutable std::vector<int> m_triHint, m_nodeHint;
    std::vector<V3> m_up;  // UseJudgingNormals's, by triangle
    bool m_judged = false;
    std::unordered_map<const KMeshNode*, int> m_index;
    std::vector<KMeshNode*> m_nodes;
    std::vector<V3> m_src, m_img, m_normal;
    std::vector<char> m_fixed;
    std::vector<std::array<int, 3>> m_tris;
    std::vector<std::array<double, 3>> m_cot;
    std::vector<double> m_area;
    std::vector<double> m_imageArea;  // UpdateScale's
    std::vector<std::vector<int>> m_trisAt, m_neighbours;
    double m_sourceArea = 0.0, m_scale2 = 1.0;
};

// Tries image x for v (projected onto T); keeps it when the ring has fewer bad triangles, or as
// many and a lower energy. Returns true when kept.
bool TryMove(Problem& p, int v, const V3& x, int& bad, double& energy) {
    V3 onSurface, normal;
    if (!p.Project(v, x, onSurface, normal)) return false;
    const auto old = p.Move(v, onSurface, normal);
    const int b = p.RingBad(v);
    const double e = p.RingEnergy(v);
    if (b < bad || (b == bad && e < energy)) {
        bad = b;
        energy = e;
        return true;
    }
    p.Undo(v, old);
    return false;
}

// Corners of folded or collapsed image triangles go where their ring unfolds. Returns how many
// moves were kept; marks the corners moved in touched when given.
int Untangle(Problem& p, int maxRounds, std::vector<char>* touched = nullptr) {
    int moved = 0;
    std::vector<char> active(p.NodeCount(), 0);
    auto markBad = [&](bool widen) {
        std::fill(active.begin(), active.end(), 0);
        long score = 0;
        for (int t = 0; t < static_cast<int>(p.Triangles().size()); ++t) {
            KeepProgressAlive();
            if (const int b = p.Bad(t)) {
                score += b;
                for (int v : p.Triangles()[t]) {
                    active[v] = 1;
                    if (widen)
                        for (int w : p.Neighbours(v)) active[w] = 1;
                }
            }
        }
        return score;
    };
    long bad = markBad(false);
    int idle = 0;  // rounds in a row that did not lower the score
    for (int round = 0; round < maxRounds && bad > 0; ++round) {
        if (!ReportProgress("Refining the map")) break;
        for (int v = 0; v < p.NodeCount(); ++v) {
            if (!active[v] || p.Fixed(v)) continue;
            KeepProgressAlive();
            int b = p.RingBad(v);
            double e = p.RingEnergy(v);
            bool kept = false;
            V3 centre;
            if (p.KernelCentre(v, centre)) kept = TryMove(p, v, centre, b, e) || kept;
            // The mean of the neighbours' images, and steps towards it.
            V3 mean{0, 0, 0};
            for (int w : p.Neighbours(v)) mean = Add(mean, p.Image(w));
            mean = Mul(mean, 1.0 / std::max<size_t>(1, p.Neighbours(v).size()));
            for (double s : {1.0, 0.5, 0.25}) {
                const V3 x = Add(p.Image(v), Mul(Sub(mean, p.Image(v)), s));
                kept = TryMove(p, v, x, b, e) || kept;
            }
            if (kept) {
                ++moved;
                if (touched) (*touched)[v] = 1;
            }
        }
        // Every other round also moves the corners around the wrong triangles.
        const long now = markBad(round % 2 == 1);
        idle = now < bad ? 0 : idle + 1;
        bad = now;
        if (now == 0 || idle >= 2) break;
    }
    return moved;
}

// Folds that no single corner can mend (a tangle of several corners): the corners within rings
// edges of folded triangles descend together, corner by corner in the tangent planes of T, on
// the untangling energy above, its eps lowered round by round as that paper does, the signs
// taken against the normals that judge the triangles; the ring around them stays put. Each
// connected piece keeps the round with the fewest folds, when that has fewer than it started
// with; a piece of more than leaveAbove corners to move and at most leaveUpTo is left as it is
// (by default none). Returns the corners moved and marks them in moved.
int UntanglePiece(Problem& p, const std::vector<int>& free);

int UntangleByEnergy(Problem& p, std::vector<char>& moved, int rings,
                     size_t leaveAbove = std::numeric_limits<size_t>::max(),
                     size_t leaveUpTo = std::numeric_limits<size_t>::max()) {
    const int nodeCount = p.NodeCount();
    std::vector<int> level(nodeCount, -1), region;
    for (int t = 0; t < static_cast<int>(p.Triangles().size()); ++t)
        if (p.Bad(t) >= Problem::kFolded)
            for (int v : p.Triangles()[t])
                if (level[v] < 0) {
                    level[v] = 0;
                    region.push_back(v);
                }
    if (region.empty()) return 0;
    for (int ring = 1; ring <= rings; ++ring) {
        const size_t inner = region.size();
        for (size_t i = 0; i < inner; ++i)
            for (int w : p.Neighbours(region[i]))
                if (level[w] < 0) {
                    level[w] = ring;
                    region.push_back(w);
                }
    }
    // Each piece of the region on its own, so that a piece that cannot be mended does not hold
    // back the others.
    std::vector<char> seen(nodeCount, 0);
    std::sort(region.begin(), region.end());
    int count = 0;
    for (int v0 : region) {
        if (seen[v0]) continue;
        std::vector<int> piece{v0}, free;
        seen[v0] = 1;
        for (size_t i = 0; i < piece.size(); ++i)
            for (int w : p.Neighbours(piece[i]))
                if (level[w] >= 0 && !seen[w]) {
                    seen[w] = 1;
                    piece.push_back(w);
                }
        for (int v : piece)
            if (level[v] < rings && !p.Fixed(v)) free.push_back(v);
        std::sort(free.begin(), free.end());
        if (free.size() > leaveAbove && free.size() <= leaveUpTo) continue;
        if (UntanglePiece(p, free) > 0) {
            count += static_cast<int>(free.size());
            for (int v : free) moved[v] = 1;
        }
    }
    return count;
}

// UntangleByEnergy on the corners free, with the triangles around them.
int UntanglePiece(Problem& p, const std::vector<int>& free) {
    constexpr int kRounds = 60;
    std::vector<int> tris;
    for (int v : free)
        for (int t : p.TrianglesAt(v)) tris.push_back(t);
    std::sort(tris.begin(), tris.end());
    tris.erase(std::unique(tris.begin(), tris.end()), tris.end());
    auto folds = [&] {
        int f = 0;
        for (int t : tris) f += p.Bad(t) / Problem::kFolded;
        return f;
    };
    auto minDet = [&] {
        double m = std::numeric_limits<double>::infinity();
        for (int t : tris) m = std::min(m, p.Determinant(t));
        return m;
    };
    auto total = [&](double eps) {
        double e = 0.0;
        for (int t : tris) e += p.Untangling(t, eps);
        return e;
    };
    const int folds0 = folds();
    std::vector<std::pair<V3, V3>> start;
    for (int v : free) start.push_back({p.Image(v), p.Normal(v)});

    int bestFolds = folds0, lastProgress = 0;
    std::vector<std::pair<V3, V3>> best = start;
    p.UseJudgingNormals(tris);
    double det = minDet(), bestDet = det;
    double eps = std::sqrt(1e-12 + 0.04 * std::min(det, 0.0) * std::min(det, 0.0));
    double energy = total(eps);
    for (int round = 0; round < kRounds; ++round) {
        if (!ReportProgress("Refining the map")) break;
        for (int sweep = 0; sweep < 3; ++sweep)
            for (int v : free) {
                KeepProgressAlive();
                // Central differences in the tangent plane, then a backtracking step.
                const V3 n = p.Normal(v);
                const V3 e1 = Unit(std::fabs(n[0]) < 0.6 ? Cross(n, V3{1, 0, 0}) : Cross(n, V3{0, 1, 0}));
                const V3 e2 = Cross(n, e1);
                double edge = 0.0;
                for (int w : p.Neighbours(v)) edge += Norm(Sub(p.Image(w), p.Image(v)));
                edge /= std::max<size_t>(1, p.Neighbours(v).size());
                if (!(edge > 0.0)) continue;
                const V3 x0 = p.Image(v);
                const double e0 = p.RingUntangling(v, eps);
                const double h = 1e-4 * edge;
                double g[2];
                const V3 axes[2] = {e1, e2};
                for (int c = 0; c < 2; ++c) {
                    p.Move(v, Add(x0, Mul(axes[c], h)), n);
                    const double plus = p.RingUntangling(v, eps);
                    p.Move(v, Sub(x0, Mul(axes[c], h)), n);
                    const double minus = p.RingUntangling(v, eps);
                    g[c] = (plus - minus) / (2 * h);
                }
                p.Move(v, x0, n);
                const double gl = std::hypot(g[0], g[1]);
                if (!(gl > 0.0) || !std::isfinite(gl)) continue;
                const V3 dir = Mul(Add(Mul(e1, g[0]), Mul(e2, g[1])), -1.0 / gl);
                double step = 0.5 * edge;
                for (int tries = 0; tries < 10; ++tries, step *= 0.5) {
                    V3 onSurface, normal;
                    if (!p.Project(v, Add(x0, Mul(dir, step)), onSurface, normal)) continue;
                    const auto old = p.Move(v, onSurface, normal);
                    if (p.RingUntangling(v, eps) < e0) break;
                    p.Move(v, old.first, old.second);
                }
            }
        const double now = total(eps);
        p.UseJudgingNormals(tris);
        det = minDet();
        const int f = folds();
        // Progress: fewer folds, or the worst of them less deep.
        if (f < bestFolds || det > bestDet) {
            bestDet = std::max(bestDet, det);
            lastProgress = round;
        }
        if (f < bestFolds) {
            bestFolds = f;
            for (size_t i = 0; i < free.size(); ++i) best[i] = {p.Image(free[i]), p.Normal(free[i])};
        }
        if (f == 0 || round - lastProgress >= 10) break;
        const double sigma = std::max(1.0 - now / energy, 0.1);
        const double mu = (1.0 - sigma) * Problem::Chi(det, eps);
        eps = det < mu ? 2.0 * std::sqrt(mu * (mu - det)) : 1e-10;
        // The judging normals change as the triangles move, so a fold may come back: the
        // regularisation never drops far below the worst fold.
        eps = std::max(eps, 0.2 * std::max(-det, 0.0));
        energy = total(eps);
    }
    p.DropJudgingNormals();
    for (size_t i = 0; i < free.size(); ++i) p.Move(free[i], best[i].first, best[i].second);
    if (bestFolds < folds0) return static_cast<int>(free.size());
    for (size_t i = 0; i < free.size(); ++i) p.Move(free[i], start[i].first, start[i].second);
    return 0;
}

// One gradient step for the image of v in the tangent plane of T there, with backtracking; kept
// when the energy of its triangles goes down and none of them becomes folded or upright.
// Returns the energy before and after (equal when nothing was kept).
std::pair<double, double> StepCorner(Problem& p, int v) {
    double curvature = 0.0;
    V3 g = p.RingGradient(v, curvature);
    const V3& n = p.Normal(v);
    g = Sub(g, Mul(n, Dot(g, n)));
    const double gl = Norm(g);
    const double e0 = p.RingEnergy(v);
    if (!(gl > 0.0) || !std::isfinite(gl)) return {e0, e0};
    const int b0 = p.RingBad(v);
    // The Dirichlet part's Newton step, never more than half way to the opposite sides.
    const double clearance = 0.5 * p.Clearance(v);
    double step = curvature > 0.0 ? gl / curvature : 0.0;
    step = std::min(step > 0.0 ? step : clearance, clearance);
    if (!(step > 0.0) || !std::isfinite(step)) return {e0, e0};
    const V3 dir = Mul(g, -1.0 / gl);
    const V3 start = p.Image(v);
    for (int tries = 0; tries < 8; ++tries, step *= 0.5) {
        V3 onSurface, normal;
        if (!p.Project(v, Add(start, Mul(dir, step)), onSurface, normal)) continue;
        const auto old = p.Move(v, onSurface, normal);
        // The energy first: it needs no look-up on T.
        const double e = p.RingEnergy(v);
        if (e < e0 * (1 - 1e-9)) {
            const int b = p.RingBad(v);
            if (b / Problem::kFolded <= b0 / Problem::kFolded && b % Problem::kFolded <= b0 % Problem::kFolded)
                return {e0, e};
        }
        p.Undo(v, old);
    }
    return {e0, e0};
}

// When passes may give up: once the energy per source area is above hopeless and a sweep lowers it
// by less than a hundredth, the map will not come near the one it is weighed against.
struct PassBudget {
    double hopeless = std::numeric_limits<double>::infinity();
    bool gaveUp = false;
};

// Gradient steps on the symmetric Dirichlet energy, corner by corner; a corner far from its
// best place (a step that halves its energy) takes a few in a row. Corners whose neighbours
// moved are visited again, sweep after sweep. only: the corners to start from (all when null),
// and then sweeps go on while any corner moves. budget: may end the sweeps early (see there).
int Relax(Problem& p, int maxSweeps, const std::vector<char>* only = nullptr, PassBudget* budget = nullptr) {
    std::vector<char> dirty = only ? *only : std::vector<char>(p.NodeCount(), 1), moved(p.NodeCount(), 0);
    double energy = 0.0;
    for (int t = 0; t < static_cast<int>(p.Triangles().size()); ++t) energy += p.Energy(t);
    for (int sweep = 0; sweep < maxSweeps; ++sweep) {
        if (!ReportProgress("Refining the map", static_cast<double>(sweep) / maxSweeps)) break;
        int count = 0;
        for (int v = 0; v < p.NodeCount(); ++v) {
            if (!dirty[v] || p.Fixed(v)) continue;
            KeepProgressAlive();
            dirty[v] = 0;
            for (int inner = 0; inner < 8; ++inner) {
                const auto [e0, e] = StepCorner(p, v);
                if (!(e < e0)) break;
                if (inner == 0) ++count;
                moved[v] = 1;
                // Moves too small to matter do not wake the neighbours.
                if (e < e0 * (1 - 1e-4)) {
                    for (int w : p.Neighbours(v)) dirty[w] = 1;
                    dirty[v] = 1;
                }
                if (e > 0.5 * e0) break;
            }
        }
        const double now = p.UpdateScaleAndEnergy();
        // Done when a sweep gains little; from given corners, whose region may be a small part of
        // the whole, when it gains nothing (one bad triangle elsewhere can hold the sum up while
        // the corners go on shuffling).
        const bool settled = count == 0 || (only ? now >= energy : now > energy * (1 - 1e-3));
        if (budget && now > budget->hopeless * p.TotalSourceArea() && now > energy * (1 - 1e-2)) {
            budget->gaveUp = true;
            break;
        }
        energy = now;
        if (settled) break;
    }
    return static_cast<int>(std::count(moved.begin(), moved.end(), 1));
}

// The area of a triangle of S, and of its image.
double SourceArea(const std::array<KMeshNode*, 3>& t) {
    return 0.5 * Norm(Cross(Sub(ToV3(t[1]->m_sourceCoord), ToV3(t[0]->m_sourceCoord)),
                            Sub(ToV3(t[2]->m_sourceCoord), ToV3(t[0]->m_sourceCoord))));
}
double ImageArea(const std::array<KMeshNode*, 3>& t) {
    return 0.5 * Norm(Cross(Sub(ToV3(t[1]->m_mappedCoord), ToV3(t[0]->m_mappedCoord)),
                            Sub(ToV3(t[2]->m_mappedCoord), ToV3(t[0]->m_mappedCoord))));
}

// The squared length scale that gives the images of the triangles the source's total area.
double ImageScale2(const std::vector<std::array<KMeshNode*, 3>>& triangles) {
    double sourceArea = 0.0, imageArea = 0.0;
    for (const auto& t : triangles) {
        if (!t[0] || !t[1] || !t[2]) continue;
        sourceArea += SourceArea(t);
        imageArea += ImageArea(t);
    }
    return imageArea > 0.0 ? sourceArea / imageArea : 1.0;
}

// The images of a mesh's nodes, to put back later.
using Images = std::vector<std::pair<KMeshNode*, V3>>;
Images TakeImages(KMeshPatch* mesh) {
    Images images;
    images.reserve(static_cast<size_t>(mesh->GetNodeCount()));
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) images.push_back({n, ToV3(n->m_mappedCoord)});
    return images;
}
void PutImages(const Images& images) {
    for (const auto& [n, x] : images)
        for (int c = 0; c < 3; ++c) n->m_mappedCoord[c] = x[c];
}

// folded, when given, marks the folded triangles.
MapFigures Measure(const std::vector<std::array<KMeshNode*, 3>>& triangles, SurfaceLocator& locator,
                   double diag, std::vector<char>* folded = nullptr) {
    MapFigures f;
    if (folded) folded->assign(triangles.size(), 0);
    const double minArea = 1e-12 * diag * diag, margin = TieMargin(diag);
    std::vector<std::array<double, 3>> normals;
    int hint = -1;  // neighbouring triangles mostly come one after another
    const double scale2 = ImageScale2(triangles);
    double stretch = 0.0, stretchWeight = 0.0, sd = 0.0, sdWeight = 0.0;
    for (const auto& t : triangles) {
        KeepProgressAlive();
        if (!t[0] || !t[1] || !t[2]) continue;
        const V3 a = ToV3(t[0]->m_mappedCoord), b = ToV3(t[1]->m_mappedCoord), c = ToV3(t[2]->m_mappedCoord);
        const V3 n = Cross(Sub(b, a), Sub(c, a));
        const double areaR = 0.5 * Norm(n);
        if (!(areaR >= minArea)) {
            ++f.degenerate;
        } else {
            double point[3];
            if (FacesAgainst(locator, Mul(Add(Add(a, b), c), 1.0 / 3), n, margin, point, normals, &hint)) {
                ++f.foldovers;
                if (folded) (*folded)[&t - triangles.data()] = 1;
            }
        }
        // trace and determinant of J^T J from the two first fundamental forms.
        const V3 e1 = Sub(ToV3(t[1]->m_sourceCoord), ToV3(t[0]->m_sourceCoord));
        const V3 e2 = Sub(ToV3(t[2]->m_sourceCoord), ToV3(t[0]->m_sourceCoord));
        const V3 f1 = Sub(b, a), f2 = Sub(c, a);
        const double g11 = Dot(e1, e1), g12 = Dot(e1, e2), g22 = Dot(e2, e2);
        const double h11 = Dot(f1, f1), h12 = Dot(f1, f2), h22 = Dot(f2, f2);
        const double detg = g11 * g22 - g12 * g12;
        if (!(0.5 * std::sqrt(std::max(detg, 0.0)) >= minArea) || !(detg > 0.0)) continue;
        const double area1 = 0.5 * std::sqrt(detg);
        const double tr = (g22 * h11 - 2 * g12 * h12 + g11 * h22) / detg * scale2;
        const double dt = (h11 * h22 - h12 * h12) / detg * scale2 * scale2;
        stretch += area1 * std::max(tr, 0.0) / 2.0;
        stretchWeight += area1;
        if (dt > 0.0 && std::isfinite(tr + tr / dt)) {
            sd += area1 * (tr + tr / dt);
            sdWeight += area1;
        }
    }
    f.stretch = stretchWeight > 0.0 ? std::sqrt(stretch / stretchWeight) : 0.0;
    f.symmetricDirichlet = sdWeight > 0.0 ? sd / sdWeight : 0.0;
    return f;
}

// A node of S that is no corner, with the corners of the triangle it lies in and its weights.
struct Follower {
    KMeshNode* node;
    std::array<int, 3> corner;
    std::array<double, 3> weight;
};

// Finds for every other node of S the nearest of the triangles around corners a few edges away.
// Fixed nodes that are no corners (feature points the paths or a method inserted) stay put.
std::vector<Follower> FindFollowers(KMeshPatch* meshS, const Problem& p,
                                    const std::vector<const KMeshNode*>& fixedNodes) {
    const std::unordered_set<const KMeshNode*> fixed(fixedNodes.begin(), fixedNodes.end());
    std::vector<Follower> followers;
    for (KMeshNode* n : Items<KMeshNode>(meshS->m_nodeList)) {
        KeepProgressAlive();
        if (p.Index(n) >= 0 || fixed.count(n)) continue;
        const V3 x = ToV3(n->m_sourceCoord);
        std::vector<KMeshNode*> frontier{n};
        std::unordered_set<KMeshNode*> seen{n};
        std::unordered_set<int> corners;
        for (int depth = 0; depth < 6 && corners.size() < 3 && !frontier.empty(); ++depth) {
            std::vector<KMeshNode*> next;
            for (KMeshNode* m : frontier)
                for (KMeshEdge* e : Items<KMeshEdge>(m->m_edgeList)) {
                    KMeshNode* r = e->GetOtherNode(m);
                    if (!r || !seen.insert(r).second) continue;
                    const int i = p.Index(r);
                    if (i >= 0)
                        corners.insert(i);
                    else
                        next.push_back(r);
                }
            frontier = std::move(next);
        }
        double best = std::numeric_limits<double>::infinity();
        Follower f{n, {0, 0, 0}, {0, 0, 0}};
        for (int c : corners)
            for (int t : p.TrianglesAt(c)) {
                const auto& tri = p.Triangles()[t];
                double d = 0.0;
                const auto w = NearestWeights(x, p.Source(tri[0]), p.Source(tri[1]), p.Source(tri[2]), d);
                if (d < best) {
                    best = d;
                    f.corner = tri;
                    f.weight = w;
                }
            }
        if (std::isfinite(best)) followers.push_back(f);
    }
    return followers;
}

}  // namespace

MapFigures MeasureMap(const std::vector<std::array<KMeshNode*, 3>>& triangles, const KMeshPatch& meshT) {
    SurfaceLocator locator(meshT);
    return Measure(triangles, locator, Diagonal(meshT));
}

namespace {

// The passes of the stage from the images meshS's nodes hold now, written back to them: untangle,
// relax, untangle and relax what is left; nodes inside triangles follow. Returns the energy per
// source area of the result. When the budget gives up, nothing is written back.
double RunPasses(KMeshPatch* meshS, const std::vector<std::array<KMeshNode*, 3>>& triangles,
                 const std::vector<const KMeshNode*>& fixedNodes, SurfaceLocator& locator, double diag,
                 const MapRefinementOptions& options, PassBudget* budget = nullptr) {
    Problem problem(triangles, locator, diag);
    for (const KMeshNode* n : fixedNodes) {
        const int i = problem.Index(n);
        if (i >= 0) problem.Fix(i);
    }
    const std::vector<Follower> followers = FindFollowers(meshS, problem, fixedNodes);
    std::vector<V3> before(problem.NodeCount());
    for (int i = 0; i < problem.NodeCount(); ++i) before[i] = problem.Image(i);

    Untangle(problem, options.maxUntangleRounds);
    Relax(problem, options.maxSweeps, nullptr, budget);
    if (budget && budget->gaveUp) return std::numeric_limits<double>::infinity();
    // Folds the relaxing could not avoid may be untangled now that the rest has settled, and
    // tangles of several corners undone together; what either moved is relaxed again.
    std::vector<char> untangled(problem.NodeCount(), 0);
    Untangle(problem, options.maxUntangleRounds, &untangled);
    // On a fine mesh a tangle spans more edges: what is left after three rings gets a wider
    // region, where that stays a small part of the model (on a coarse one it would be most of it,
    // for a tangle that its neighbourhood could not mend).
    const size_t wideLimit = static_cast<size_t>(std::max(1, problem.NodeCount() / 20));
    // A piece of more than kWideTangle corners to move holds tens of folds side by side: three
    // rings round them are too narrow to undo them. It goes straight to the wider region when it
    // is at most half that region's limit; the five more rings take it whole as a rule (a piece
    // grows some 2.5 to 4.5 times). A larger piece is still tried here.
    constexpr size_t kWideTangle = 128;
    UntangleByEnergy(problem, untangled, 3, kWideTangle, wideLimit / 2);
    UntangleByEnergy(problem, untangled, 8, wideLimit);
    // The corners the untangling moved, and those they wake, are relaxed again; they start near
    // a settled map, so a third of the sweeps does nearly all a full run would.
    if (std::count(untangled.begin(), untangled.end(), 1) > 0) Relax(problem, options.maxSweeps / 3, &untangled);
    problem.WriteBack();

    // Nodes in a triangle move with its corners.
    int hint = -1;
    for (const Follower& f : followers) {
        KeepProgressAlive();
        V3 shift{0, 0, 0};
        for (int k = 0; k < 3; ++k)
            shift = Add(shift, Mul(Sub(problem.Image(f.corner[k]), before[f.corner[k]]), f.weight[k]));
        if (Norm(shift) == 0.0) continue;
        const V3 x = Add(ToV3(f.node->m_mappedCoord), shift);
        double point[3], normal[3];
        if (!locator.Nearest(x.data(), point, normal, &hint)) continue;
        for (int c = 0; c < 3; ++c) f.node->m_mappedCoord[c] = point[c];
    }
    return problem.UpdateScaleAndEnergy() / problem.TotalSourceArea();
}

// What the stage must never give: more folds, or both a higher stretch and a higher energy.
bool Worse(const MapFigures& after, const MapFigures& before) {
    return after.foldovers > before.foldovers ||
           (after.stretch > before.stretch && after.symmetricDirichlet > before.symmetricDirichlet);
}

// A disc of the base domain around the feature slots a and b (disc_relayout.h): its patches of
// model 1, its inner nodes and how many of them are corners of folded triangles.
struct TwistedDisc {
    int a, b, foldedCorners;
    std::vector<int> patches;
    std::vector<KMeshNode*> inner;
};

// Folds the passes leave may sit where the base domain twists the map: the paths of model 2
// around some feature points turned against model 1's, a part of the surface laid over the
// wrong way. A disc is taken for twisted when its folded triangles make up a share of its area
// that no few slivers reach. Most folded corners first.
std::vector<TwistedDisc> FindTwistedDiscs(DiscRelayout& relayout,
                                          const std::vector<std::array<KMeshNode*, 3>>& triangles,
                                          const std::vector<double>& area, const std::vector<char>& folded) {
    constexpr double kTurnedOver = 0.01;  // folded share of a disc's area
    // First by patches: the folded area beside each patch, against the patches' own. Most maps
    // stop here, with no disc worth a closer look.
    std::vector<double> foldedBeside(relayout.PatchAreas().size(), 0.0);
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (!folded[i]) continue;
        std::vector<int> patches;
        for (const KMeshNode* n : triangles[i])
            for (int p : relayout.PatchesAt(n))
                if (std::find(patches.begin(), patches.end(), p) == patches.end()) patches.push_back(p);
        for (int p : patches) foldedBeside[p] += area[i];
    }
    std::vector<std::pair<int, int>> worthALook;
    for (const auto& [a, b] : relayout.Edges()) {
        double discArea = 0.0, foldedArea = 0.0;
        for (int p : relayout.Patches(a, b)) {
            discArea += relayout.PatchAreas()[p];
            foldedArea += foldedBeside[p];
        }
        if (discArea > 0.0 && foldedArea >= kTurnedOver * discArea) worthALook.push_back({a, b});
    }
    if (worthALook.empty()) return {};
    // Then by the triangles with a corner inside each disc.
    std::unordered_map<const KMeshNode*, std::vector<int>> trianglesAt;
    for (size_t i = 0; i < triangles.size(); ++i)
        if (area[i] > 0.0)
            for (const KMeshNode* n : triangles[i]) trianglesAt[n].push_back(static_cast<int>(i));
    std::vector<TwistedDisc> discs;
    std::vector<int> seen(triangles.size(), -1);
    int mark = 0;
    for (const auto& [a, b] : worthALook) {
        TwistedDisc d{a, b, 0, {}, {}};
        if (!relayout.Disc(a, b, d.patches, d.inner)) continue;
        double discArea = 0.0, foldedArea = 0.0;
        ++mark;
        for (const KMeshNode* n : d.inner) {
            auto it = trianglesAt.find(n);
            if (it == trianglesAt.end()) continue;
            bool corner = false;
            for (int t : it->second) {
                corner = corner || folded[t];
                if (seen[t] == mark) continue;
                seen[t] = mark;
                discArea += area[t];
                if (folded[t]) foldedArea += area[t];
            }
            d.foldedCorners += corner;
        }
        if (discArea > 0.0 && foldedArea >= kTurnedOver * discArea) discs.push_back(std::move(d));
    }
    std::stable_sort(discs.begin(), discs.end(),
                     [](const TwistedDisc& x, const TwistedDisc& y) { return x.foldedCorners > y.foldedCorners; });
    return discs;
}

// Lays out again the twisted discs of the map the nodes hold now (folded: its folded triangles),
// no two sharing a patch. A twist is where the folds are: when those discs hold less than half of
// the folded area, the folds are the map's ordinary trouble all over, and nothing is done. The
// number laid out.
int LayOutTwistedDiscs(DiscRelayout& relayout, const std::vector<std::array<KMeshNode*, 3>>& triangles,
                       const std::vector<double>& area, const std::vector<char>& folded) {
    std::unordered_set<int> taken;
    std::vector<TwistedDisc> chosen;
    std::unordered_set<const KMeshNode*> inner;
    for (TwistedDisc& d : FindTwistedDiscs(relayout, triangles, area, folded)) {
        if (std::any_of(d.patches.begin(), d.patches.end(), [&](int p) { return taken.count(p) > 0; })) continue;
        taken.insert(d.patches.begin(), d.patches.end());
        inner.insert(d.inner.begin(), d.inner.end());
        chosen.push_back(std::move(d));
    }
    double foldedArea = 0.0, held = 0.0;
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (!folded[i]) continue;
        foldedArea += area[i];
        if (std::any_of(triangles[i].begin(), triangles[i].end(), [&](const KMeshNode* n) { return inner.count(n) > 0; }))
            held += area[i];
    }
    if (chosen.empty() || held < 0.5 * foldedArea) return 0;
    int discs = 0;
    for (const TwistedDisc& d : chosen)
        if (relayout.Relay(d.a, d.b) >= 0) ++discs;
    return discs;
}

// The map refined from the feature-point warp (feature_warp.h), beside the method's.
struct WarpCandidate {
    bool tried = false;
    MapFigures figures;
    double energy = std::numeric_limits<double>::infinity();  // per source area, as RunPasses gives it
    Images images;
};

// The share of the triangles that fold or collapse when their corners go to the points of T
// nearest to their warped positions, judged as Measure judges, from about 2,000 of them spread
// over the list: enough to tell a warp that is no picture of model 2 before the whole model is
// warped.
double SampledFoldShare(const FeatureWarp& warp, const std::vector<std::array<KMeshNode*, 3>>& triangles,
                        const std::vector<const KMeshNode*>& fixedNodes, SurfaceLocator& locator, double diag) {
    const std::unordered_set<const KMeshNode*> fixed(fixedNodes.begin(), fixedNodes.end());
    const size_t step = std::max<size_t>(1, triangles.size() / 2048);
    const double minArea = 1e-12 * diag * diag, margin = TieMargin(diag);
    std::vector<std::array<double, 3>> normals;
    int hint = -1, triHint = -1, sampled = 0, folded = 0;
    for (size_t i = 0; i < triangles.size(); i += step) {
        const auto& t = triangles[i];
        if (!t[0] || !t[1] || !t[2]) continue;
        V3 q[3];
        for (int k = 0; k < 3; ++k) {
            if (fixed.count(t[k])) {
                q[k] = ToV3(t[k]->m_mappedCoord);
                continue;
            }
            const V3 x = warp(ToV3(t[k]->m_sourceCoord));
            double normal[3];
            if (!locator.Nearest(x.data(), q[k].data(), normal, &hint)) return 1.0;
        }
        ++sampled;
        const V3 n = Cross(Sub(q[1], q[0]), Sub(q[2], q[0]));
        double point[3];
        if (!(0.5 * Norm(n) >= minArea) ||
            FacesAgainst(locator, Mul(Add(Add(q[0], q[1]), q[2]), 1.0 / 3), n, margin, point, normals, &triHint))
            ++folded;
    }
    return sampled > 0 ? static_cast<double>(folded) / sampled : 1.0;
}

// Refines the map from the feature-point warp and keeps it aside; meshS's images are put back to
// input, the images they hold when this is called. Tried when the warp's own map folds or
// collapses less than one triangle in 50 (a warp through feature points that crowd together can
// squeeze the model flat) and is stretched at most 2 % more than the method's map as it came
// (before): else the models differ in more than a pose, the warp carries that difference, and it
// is no better a start than the method's map.
// Passes run a second time when the first leave folds (a collapsed image or two that the first
// untangling could not reach until the rest had settled).
WarpCandidate RefineFromFeatureWarp(KMeshPatch* meshS, const std::vector<std::array<KMeshNode*, 3>>& triangles,
                                    const std::vector<const KMeshNode*>& fixedNodes, SurfaceLocator& locator,
                                    double diag, const MapRefinementOptions& options, const MapFigures& before,
                                    const Images& input) {
    constexpr double kLikelyAsGood = 1.02, kFoldShare = 0.02;
    WarpCandidate warp;
    FeatureWarp fitted;
    if (FitThroughFeaturePoints(fixedNodes, fitted) &&
        SampledFoldShare(fitted, triangles, fixedNodes, locator, diag) <= kFoldShare &&
        StartFromFeatureWarp(meshS, fixedNodes, fitted, locator)) {
        const MapFigures start = Measure(triangles, locator, diag);
        if (start.foldovers + start.degenerate <= kFoldShare * static_cast<double>(triangles.size()) &&
            start.stretch <= kLikelyAsGood * before.stretch) {
            warp.tried = true;
            warp.energy = RunPasses(meshS, triangles, fixedNodes, locator, diag, options);
            warp.figures = Measure(triangles, locator, diag);
            if (warp.figures.foldovers > 0) {
                warp.energy = RunPasses(meshS, triangles, fixedNodes, locator, diag, options);
                warp.figures = Measure(triangles, locator, diag);
            }
            warp.images = TakeImages(meshS);
        }
    }
    PutImages(input);
    return warp;
}

// Whether the warp's map stands against the method's refined map (mine): no more folds, and
// neither its stretch nor its energy more than 1 % above. Where the two are about as good, the
// warp's follows the pose of the whole model, the method's only the paths.
bool AsGood(const MapFigures& warped, const MapFigures& mine) {
    constexpr double kAsGood = 1.01;
    return warped.foldovers <= mine.foldovers && warped.stretch <= kAsGood * mine.stretch &&
           warped.symmetricDirichlet <= kAsGood * mine.symmetricDirichlet;
}

}  // namespace

MapRefinementResult RefineMap(KMeshPatch* meshS, KMeshPatch* meshT,
                              const std::vector<std::array<KMeshNode*, 3>>& triangles,
                              const std::vector<const KMeshNode*>& fixedNodes, const MapRefinementOptions& options,
                              SurfaceLocator* locatorT, const BaseDomainNodes* domain) {
    MapRefinementResult result;
    if (!meshS || !meshT || triangles.empty() || meshT->GetFaceCount() == 0) return result;
    ReportProgress("Refining the map", 0.0);
    const auto start = std::chrono::steady_clock::now();
    result.ran = true;
    std::unique_ptr<SurfaceLocator> own;
    if (!locatorT) own = std::make_unique<SurfaceLocator>(*meshT);
    SurfaceLocator& locator = locatorT ? *locatorT : *own;
    const double diag = Diagonal(*meshT);
    std::vector<char> folded;
    result.before = Measure(triangles, locator, diag, domain ? &folded : nullptr);

    // Every image as it came, to put back if the result is not better.
    const Images input = TakeImages(meshS);

    // The warp's map first: the method's passes give up once they are plainly not going to come
    // near it (a quarter more energy, and gaining little).
    constexpr double kHopeless = 1.25;
    WarpCandidate warp;
    if (options.warpStart)
        warp = RefineFromFeatureWarp(meshS, triangles, fixedNodes, locator, diag, options, result.before, input);
    result.warpTried = warp.tried;
    PassBudget budget;
    if (warp.tried) budget.hopeless = kHopeless * warp.energy;

    // A twisted base domain shows in the input map already. Its discs are laid out first, when
    // that leaves the map both less stretched and of lower energy, and the passes then start from
    // a map that is no longer twisted there. The result stands when it is no worse than the input
    // and shows no twisted disc any more; else the passes run from the input as it came.
    bool done = false;
    if (domain && result.before.foldovers > 0) {
        DiscRelayout relayout(meshS, meshT, *domain);
        if (relayout.Usable()) {
            std::vector<double> area(triangles.size(), 0.0);
            for (size_t i = 0; i < triangles.size(); ++i)
                if (triangles[i][0] && triangles[i][1] && triangles[i][2]) area[i] = SourceArea(triangles[i]);
            const int discs = LayOutTwistedDiscs(relayout, triangles, area, folded);
            if (discs > 0) {
                const MapFigures relaid = Measure(triangles, locator, diag);
                if (relaid.stretch < result.before.stretch &&
                    relaid.symmetricDirichlet < result.before.symmetricDirichlet) {
                    RunPasses(meshS, triangles, fixedNodes, locator, diag, options, &budget);
                    if (!budget.gaveUp) {
                        result.after = Measure(triangles, locator, diag, &folded);
                        done = !Worse(result.after, result.before) &&
                               FindTwistedDiscs(relayout, triangles, area, folded).empty();
                    }
                }
                if (done)
                    result.relaidDiscs = discs;
                else
                    PutImages(input);
            }
        }
    }
    if (!done && !budget.gaveUp) {
        RunPasses(meshS, triangles, fixedNodes, locator, diag, options, &budget);
        if (!budget.gaveUp) result.after = Measure(triangles, locator, diag);
    }
    if (warp.tried && (budget.gaveUp || AsGood(warp.figures, result.after))) {
        PutImages(warp.images);
        result.after = warp.figures;
        result.warpKept = true;
        result.relaidDiscs = 0;
    }
    std::unordered_set<const KMeshNode*> corners;
    for (const auto& t : triangles)
        for (const KMeshNode* n : t)
            if (n) corners.insert(n);
    for (const auto& [n, x] : input)
        if (corners.count(n) && ToV3(n->m_mappedCoord) != x) ++result.movedNodes;

    if (Worse(result.after, result.before)) {
        PutImages(input);
        result.keptInput = true;
        result.after = result.before;
        result.movedNodes = 0;
        result.relaidDiscs = 0;
        result.warpKept = false;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}
