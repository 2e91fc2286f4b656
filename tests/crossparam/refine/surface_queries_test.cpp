// The surface queries the refinement leans on, against a search over every triangle: the grid
// may look at only a few cells and start from a hint, but must give the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "mesh/mesh_patch.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

namespace {

using P = std::array<double, 3>;

P Sub(const P& a, const P& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const P& a, const P& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Dist(const P& a, const P& b) { return std::sqrt(Dot(Sub(a, b), Sub(a, b))); }

double SegmentDistance(const P& p, const P& a, const P& b) {
    const P ab = Sub(b, a);
    const double len2 = Dot(ab, ab);
    const double s = len2 > 0.0 ? std::clamp(Dot(Sub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
    return Dist(p, {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]});
}

// Distance of p from triangle abc: inside the prism over it the distance to its plane, else to
// the nearest side.
double TriangleDistance(const P& p, const P& a, const P& b, const P& c) {
    const P ab = Sub(b, a), ac = Sub(c, a);
    const P n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double nn = Dot(n, n);
    if (nn > 0.0) {
        const P ap = Sub(p, a);
        const double h = Dot(ap, n) / nn;
        const P q = {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
        // Barycentric coordinates of the foot q.
        const double d00 = Dot(ab, ab), d01 = Dot(ab, ac), d11 = Dot(ac, ac);
        const P aq = Sub(q, a);
        const double d20 = Dot(aq, ab), d21 = Dot(aq, ac), den = d00 * d11 - d01 * d01;
        const double v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
        if (v >= 0.0 && w >= 0.0 && v + w <= 1.0) return std::fabs(h) * std::sqrt(nn);
    }
    return std::min({SegmentDistance(p, a, b), SegmentDistance(p, b, c), SegmentDistance(p, c, a)});
}

struct Surface {
    KMeshPatch mesh;
    std::vector<std::array<P, 3>> triangles;
    P lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};

    explicit Surface(const std::function<void(KMeshPatch&)>& make) {
        make(mesh);
        for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
            std::array<P, 3> t;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) t[k][c] = f->GetNode(k + 1)->m_coord[c];
            triangles.push_back(t);
        }
        for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], n->m_coord[c]);
                hi[c] = std::max(hi[c], n->m_coord[c]);
            }
    }

    double Diagonal() const { return Dist(lo, hi); }

    // Distances of p from every triangle.
    std::vector<double> Distances(const P& p) const {
        std::vector<double> d;
        for (const auto& t : triangles) d.push_back(TriangleDistance(p, t[0], t[1], t[2]));
        return d;
    }
};

// Points all over and around the surface: random ones in a box a little larger than it, and
// the surface's nodes and edge midpoints, as they are and nudged by up to about an edge.
std::vector<P> QueryPoints(const Surface& s) {
    unsigned state = 12345u;
    auto rnd = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    };
    std::vector<P> points;
    for (int i = 0; i < 400; ++i) {
        P p;
        for (int c = 0; c < 3; ++c) p[c] = s.lo[c] - 0.2 + (s.hi[c] - s.lo[c] + 0.4) * rnd();
        points.push_back(p);
    }
    const double nudge = 0.05 * s.Diagonal();
    int k = 0;
    for (const auto& t : s.triangles) {
        if (k++ % 4 != 0) continue;
        const P mid = {(t[0][0] + t[1][0]) / 2, (t[0][1] + t[1][1]) / 2, (t[0][2] + t[1][2]) / 2};
        for (const P& base : {t[0], mid}) {
            points.push_back(base);
            const double size = nudge * rnd() * rnd();
            points.push_back({base[0] + size * (rnd() - 0.5), base[1] + size * (rnd() - 0.5),
                              base[2] + size * (rnd() - 0.5)});
        }
    }
    return points;
}

class SurfaceQueries : public ::testing::TestWithParam<int> {};

TEST_P(SurfaceQueries, AnswersMatchASearchOverEveryTriangleWithAndWithoutHints) {
    // A thin torus (its inner side near the opposite one across the hole) and a wrinkled sphere.
    const Surface s([](KMeshPatch& m) {
        if (GetParam() == 0)
            shapes::MakeTorus(m, 60, 12, 2.0, 0.15);
        else
            shapes::MakeIcosphere(m, 3, 0.3);
    });
    SurfaceLocator locator(s.mesh);
    const double diag = s.Diagonal(), tolerance = 1e-12 * diag;
    const int triangleCount = static_cast<int>(s.triangles.size());
    int chained = -1, checkedNear = 0;
    for (const P& p : QueryPoints(s)) {
        const std::vector<double> d = s.Distances(p);
        const double best = *std::min_element(d.begin(), d.end());
        double point[3], normal[3];
        ASSERT_TRUE(locator.Nearest(p.data(), point, normal));
        ASSERT_NEAR(Dist(p, {point[0], point[1], point[2]}), best, tolerance);
        const P plain = {point[0], point[1], point[2]};
        // Hints: none, the last query's, a triangle anywhere, one that does not exist.
        for (int hint : {-1, chained, static_cast<int>(p[0] * 7919) % triangleCount, triangleCount + 5}) {
            int h = hint;
            ASSERT_TRUE(locator.Nearest(p.data(), point, normal, &h));
            EXPECT_LT(Dist(plain, {point[0], point[1], point[2]}), 1e-9 * diag);
            EXPECT_GE(h, 0);
            EXPECT_LT(h, triangleCount);
            chained = h;
        }
        // The near normals: one per triangle within the margin of the nearest, unless some
        // triangle is so close to that bound that rounding decides (which it does for the
        // triangles beside the nearest when the margin is nil).
        for (const double margin : {1e-3 * diag, 3e-2 * diag}) {
            const double bound = best + margin;
            if (std::any_of(d.begin(), d.end(), [&](double x) { return std::fabs(x - bound) < 1e-9 * diag; }))
                continue;
            const long expected = std::count_if(d.begin(), d.end(), [&](double x) { return x <= bound; });
            for (int hint : {-1, chained}) {
                std::vector<std::array<double, 3>> normals;
                int h = hint;
                ASSERT_TRUE(locator.NearestNormals(p.data(), margin, point, normals, &h));
                EXPECT_NEAR(Dist(p, {point[0], point[1], point[2]}), best, tolerance);
                EXPECT_EQ(static_cast<long>(normals.size()), expected) << "margin " << margin;
                ++checkedNear;
            }
        }
    }
    EXPECT_GT(checkedNear, 500);
}

INSTANTIATE_TEST_SUITE_P(ThinTorusAndWrinkledSphere, SurfaceQueries, ::testing::Values(0, 1));

// Over a convex edge the nearest point is on the edge, and the normal there is the sum of its two
// faces' unit normals, whichever of them the search met first.
TEST(SurfaceQueries, NormalOnAnEdgeIsTheSumOfItsFacesNormals) {
    const Surface s([](KMeshPatch& m) { shapes::MakeIcosphere(m, 2, 0.0); });
    SurfaceLocator locator(s.mesh);
    auto unitNormal = [](const KMeshFace* f) {
        const P a = {f->GetNode(1)->m_coord[0], f->GetNode(1)->m_coord[1], f->GetNode(1)->m_coord[2]};
        const P b = {f->GetNode(2)->m_coord[0], f->GetNode(2)->m_coord[1], f->GetNode(2)->m_coord[2]};
        const P c = {f->GetNode(3)->m_coord[0], f->GetNode(3)->m_coord[1], f->GetNode(3)->m_coord[2]};
        const P u = Sub(b, a), v = Sub(c, a);
        P n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(Dot(n, n));
        for (double& x : n) x /= len;
        return n;
    };
    int checked = 0;
    for (KMeshEdge* e : Items<KMeshEdge>(s.mesh.m_edgeList)) {
        ASSERT_TRUE(e->m_pLeftFace && e->m_pRightFace);
        const P n1 = unitNormal(e->m_pLeftFace), n2 = unitNormal(e->m_pRightFace);
        P sum = {n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
        const double len = std::sqrt(Dot(sum, sum));
        for (double& x : sum) x /= len;
        P p;
        for (int c = 0; c < 3; ++c)
            p[c] = 0.5 * (e->m_pStartNode->m_coord[c] + e->m_pEndNode->m_coord[c]) + 0.01 * s.Diagonal() * sum[c];
        double point[3], normal[3];
        ASSERT_TRUE(locator.Nearest(p.data(), point, normal));
        const double nl = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(normal[c] / nl, sum[c], 1e-9);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

}  // namespace
