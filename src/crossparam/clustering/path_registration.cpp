// Turning a found path into a path of the network: straightened over the surface, inserted into
// the mesh as a chain of nodes, marked so that later paths neither cross nor touch it, published,
// and entered in the ring-ordered link codes of its two feature points.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_set>
#include <utility>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/common/ring_sector.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"

namespace {

constexpr double kSnap = 0.001;
using Point = BRV_ATTRIB_EDGENODE;

bool AtVertex(const Point* p) { return p->m_t == 0.0 || p->m_t == 1.0; }
KMeshNode* VertexOf(const Point* p) { return p->m_t == 0.0 ? p->m_pEdge->m_pStartNode : p->m_pEdge->m_pEndNode; }
// The vertex a point next to an edge end stands for; null for a point well inside its edge.
KMeshNode* SnappedVertex(const Point* p) {
    if (p->m_t < kSnap) return p->m_pEdge->m_pStartNode;
    if (p->m_t > 1.0 - kSnap) return p->m_pEdge->m_pEndNode;
    return nullptr;
}

void Position(const Point* p, double out[3]) {
    const double* s = p->m_pEdge->m_pStartNode->m_coord;
    const double* e = p->m_pEdge->m_pEndNode->m_coord;
    for (int i = 0; i < 3; ++i) out[i] = s[i] + p->m_t * (e[i] - s[i]);
}

double Dist(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double Clamp1(double c) { return c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c); }

// Angle at the origin between x and y, by the law of cosines on the three distances.
double AngleBetween(const double x[3], const double y[3]) {
    const double zero[3] = {0, 0, 0};
    const double a = Dist(zero, x), b = Dist(zero, y), c = Dist(x, y);
    if (a == 0.0 || b == 0.0) return 0.0;
    return std::acos(Clamp1((a * a + b * b - c * c) / (2.0 * a * b)));
}

// A few faces without allocation; a vertex with more faces than fit keeps the first ones (the
// callers then see fewer shared faces, which only keeps a point that could have gone).
struct FaceSet {
    KMeshFace* f[32];
    int n = 0;
    void Add(KMeshFace* face) {
        if (face && n < 32) f[n++] = face;
    }
    bool Has(const KMeshFace* face) const {
        for (int i = 0; i < n; ++i)
            if (f[i] == face) return true;
        return false;
    }
};

FaceSet FacesAround(const KMeshNode* v) {
    FaceSet s;
    for (KMeshFace* face : Items<KMeshFace>(v->m_faceList)) s.Add(face);
    return s;
}

// Faces a point touches: around the vertex it stands for, else the two faces of its edge.
// Filled in place: the set is large to copy.
void FillFacesOf(const Point* p, FaceSet& s) {
    s.n = 0;
    if (KMeshNode* v = SnappedVertex(p)) {
        for (KMeshFace* face : Items<KMeshFace>(v->m_faceList)) s.Add(face);
        return;
    }
    s.Add(p->m_pEdge->m_pLeftFace);
    s.Add(p->m_pEdge->m_pRightFace);
}

// Faces of a point taken exactly: a point at t 0 or 1 is its vertex.
FaceSet ExactFacesOf(const Point* p) {
    if (AtVertex(p)) return FacesAround(VertexOf(p));
    FaceSet s;
    s.Add(p->m_pEdge->m_pLeftFace);
    s.Add(p->m_pEdge->m_pRightFace);
    return s;
}

bool ShareFace(const FaceSet& a, const FaceSet& b, const FaceSet* c = nullptr) {
    for (int i = 0; i < a.n; ++i)
        if (b.Has(a.f[i]) && (!c || c->Has(a.f[i]))) return true;
    return false;
}

// A chain of points that inserts into a chain of mesh edges: consecutive points share a face,
// are not one vertex nor two points inside one edge, and no three consecutive ones lie in one face.
bool InsertableChain(const std::vector<Point*>& pts) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point* a = pts[i];
        const Point* b = pts[i + 1];
        const FaceSet fa = ExactFacesOf(a), fb = ExactFacesOf(b);
        if (!ShareFace(fa, fb)) return false;
        if (AtVertex(a) && AtVertex(b) && VertexOf(a) == VertexOf(b)) return false;
        if (!AtVertex(a) && !AtVertex(b) && a->m_pEdge == b->m_pEdge) return false;
        if (i + 2 < pts.size()) {
            const FaceSet fc = ExactFacesOf(pts[i + 2]);
            if (ShareFace(fa, fb, &fc)) return false;
        }
    }
    return true;
}

// Position of a point in the fan of v: 2i on spoke i (to ring node i), 2i + 1 inside the face
// between spokes i and i + 1; -1 when the point is not next to v.
int FanPosition(const KMeshNode* v, const std::vector<KMeshNode*>& ring, const Point* x) {
    const int n = static_cast<int>(ring.size());
    auto indexOf = [&](const KMeshNode* r) {
        for (int i = 0; i < n; ++i)
            if (ring[i] == r) return i;
        return -1;
    };
    if (AtVertex(x)) {
        const int i = indexOf(VertexOf(x));
        return i < 0 ? -1 : 2 * i;
    }
    const KMeshEdge* e = x->m_pEdge;
    if (e->HasNode(v)) {
        const int i = indexOf(e->GetOtherNode(v));
        return i < 0 ? -1 : 2 * i;
    }
    const int a = indexOf(e->m_pStartNode), b = indexOf(e->m_pEndNode);
    if (a < 0 || b < 0) return -1;
    if ((a + 1) % n == b) return 2 * a + 1;
    if ((b + 1) % n == a) return 2 * b + 1;
    return -1;
}

// Length of a chain of points, summed in chain order as BRV_ATTRIB_EDGE::GetLength does.
double Segment(const double prev[3], const double cur[3]) {
    return std::sqrt((cur[0] - prev[0]) * (cur[0] - prev[0]) + (cur[1] - prev[1]) * (cur[1] - prev[1]) +
                     (cur[2] - prev[2]) * (cur[2] - prev[2]));
}

enum class Unfolded { Drop, Stay, Moved };

// One straightening step of a point P inside its edge S-E (len = |SE|) between its path
// neighbours A and B: A's and B's triangles are unfolded on the two sides of S-E and the line
// A-B crosses S-E at parameter t (not yet snapped). Drop: A stands on S, so P is not needed;
// Stay: a degenerate edge, P stays.
inline __attribute__((always_inline)) Unfolded Unfold(const double pa[3], const double pb[3], const double* s,
                                                      const double* en, double len, double& t) {
    const double as = Dist(pa, s), ae = Dist(pa, en), bs = Dist(pb, s), be = Dist(pb, en);
    if (as == 0.0) return Unfolded::Drop;
    if (len == 0.0) return Unfolded::Stay;
    const double cosA = Clamp1((as * as + len * len - ae * ae) / (2.0 * as * len));
    const double xa = as * cosA, ya = as * std::sqrt(std::max(0.0, 1.0 - cosA * cosA));
    double xb = 0.0, yb = 0.0;
    if (bs > 0.0) {
        const double cosB = Clamp1((bs * bs + len * len - be * be) / (2.0 * bs * len));
        xb = bs * cosB;
        yb = -bs * std::sqrt(std::max(0.0, 1.0 - cosB * cosB));
    }
    double x = xa;
    if (std::fabs(xa - xb) >= 1e-8 && ya - yb > 0.0) x = xa + (xb - xa) * ya / (ya - yb);
    t = x / len;
    return Unfolded::Moved;
}

#if defined(__SSE2__)
// Unfold with A's and B's halves side by side (lane 0: A, lane 1: B): every operation is the
// same correctly rounded one in the same order, so the result is Unfold's bit for bit, with
// about half the square roots and divisions issued.
inline __attribute__((always_inline)) Unfolded UnfoldPaired(const double pa[3], const double pb[3],
                                                            const double* s, const double* en, double len,
                                                            double& t) {
    __m128d toS = _mm_setzero_pd(), toE = _mm_setzero_pd();
    for (int c = 0; c < 3; ++c) {
        const __m128d p = _mm_set_pd(pb[c], pa[c]);
        const __m128d ds = _mm_sub_pd(p, _mm_set1_pd(s[c]));
        const __m128d de = _mm_sub_pd(p, _mm_set1_pd(en[c]));
        toS = c == 0 ? _mm_mul_pd(ds, ds) : _mm_add_pd(toS, _mm_mul_pd(ds, ds));
        toE = c == 0 ? _mm_mul_pd(de, de) : _mm_add_pd(toE, _mm_mul_pd(de, de));
    }
    const __m128d u = _mm_sqrt_pd(toS);  // as, bs
    const __m128d v = _mm_sqrt_pd(toE);  // ae, be
    const double as = _mm_cvtsd_f64(u);
    if (as == 0.0) return Unfolded::Drop;
    if (len == 0.0) return Unfolded::Stay;
    const double bs = _mm_cvtsd_f64(_mm_unpackhi_pd(u, u));
    const __m128d l = _mm_set1_pd(len);
    __m128d c = _mm_div_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(u, u), _mm_mul_pd(l, l)), _mm_mul_pd(v, v)),
                           _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), u), l));
    // Clamp1: below -1 gives -1, above 1 gives 1, anything else (NaN too) stays.
    const __m128d minus1 = _mm_set1_pd(-1.0), plus1 = _mm_set1_pd(1.0);
    const __m128d below = _mm_cmplt_pd(c, minus1), above = _mm_cmpgt_pd(c, plus1);
    c = _mm_or_pd(_mm_and_pd(above, plus1), _mm_andnot_pd(above, c));
    c = _mm_or_pd(_mm_and_pd(below, minus1), _mm_andnot_pd(below, c));
    // std::max(0.0, r): r where 0 < r, else +0.
    __m128d r = _mm_sub_pd(plus1, _mm_mul_pd(c, c));
    r = _mm_and_pd(_mm_cmplt_pd(_mm_setzero_pd(), r), r);
    const __m128d xy = _mm_mul_pd(u, c);                                 // xa, xb
    const __m128d yy = _mm_mul_pd(_mm_set_pd(-bs, as), _mm_sqrt_pd(r));  // ya, yb
    const double xa = _mm_cvtsd_f64(xy), ya = _mm_cvtsd_f64(yy);
    double xb = 0.0, yb = 0.0;
    if (bs > 0.0) {
        xb = _mm_cvtsd_f64(_mm_unpackhi_pd(xy, xy));
        yb = _mm_cvtsd_f64(_mm_unpackhi_pd(yy, yy));
    }
    double x = xa;
    if (std::fabs(xa - xb) >= 1e-8 && ya - yb > 0.0) x = xa + (xb - xa) * ya / (ya - yb);
    t = x / len;
    return Unfolded::Moved;
}
#else
inline Unfolded UnfoldPaired(const double pa[3], const double pb[3], const double* s, const double* en,
                             double len, double& t) {
    return Unfold(pa, pb, s, en, len, t);
}
#endif

// Length of the chain first, inner[0], ..., inner[m - 1], last (inner: m points of 3
// coordinates), with Segment's arithmetic summed in chain order; the square roots are taken two
// at a time where SSE2 is there.
double ChainLength(const double first[3], const double* inner, int m, const double last[3]) {
    auto at = [&](int k) { return k < 0 ? first : (k < m ? inner + 3 * k : last); };
    double len = 0.0;
    int k = 0;  // segment k runs from point k - 1 to point k
#if defined(__SSE2__)
    for (; k + 1 <= m; k += 2) {
        __m128d sum = _mm_setzero_pd();
        for (int c = 0; c < 3; ++c) {
            const __m128d d =
                _mm_sub_pd(_mm_set_pd(at(k + 1)[c], at(k)[c]), _mm_set_pd(at(k)[c], at(k - 1)[c]));
            sum = c == 0 ? _mm_mul_pd(d, d) : _mm_add_pd(sum, _mm_mul_pd(d, d));
        }
        const __m128d root = _mm_sqrt_pd(sum);
        len += _mm_cvtsd_f64(root);
        len += _mm_cvtsd_f64(_mm_unpackhi_pd(root, root));
    }
#endif
    for (; k <= m; ++k) len += Segment(at(k - 1), at(k));
    return len;
}

// A path after a straightening pass whose inner points all lie well inside their edges: a
// pass that moves none of them next to an edge end (or onto its start) only slides them along
// their edges. No point is added, dropped or snapped, the faces they touch stay, and the clean-up
// that ends a pass, which found nothing to remove the pass before, again finds nothing.
bool OnlySlides(const std::vector<Point*>& pts) {
    if (pts.size() < 3) return false;
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        const Point* p = pts[i];
        if (AtVertex(p) || p->m_t < kSnap || p->m_t > 1.0 - kSnap) return false;
    }
    return true;
}

struct SlideRun {
    int passes = 0;        // passes completed and applied
    bool stopped = false;  // the last of them changed the length by less than the tolerance
    double length = 0.0;   // the path's length after them
    // When a pass would do more than slide: the new places of its inner points before the one
    // that would, as the pass computes them.
    std::vector<double> slid;
};

// Runs up to maxPasses straightening passes on a path for which OnlySlides holds, with the same
// arithmetic in the same order as full passes, and stops after a pass that changes the length
// (from l0 on) by less than the tolerance, or before a pass that would do more than slide a
// point. A point needs its successor's place from the pass before, so the next pass can follow
// the previous two points behind: a few passes run interleaved, which lets their independent
// arithmetic overlap.
SlideRun RunSlidingPasses(const std::vector<Point*>& pts, double l0, int maxPasses, double tolerance) {
    constexpr int kLanes = 4;
    const int m = static_cast<int>(pts.size()) - 2;  // inner points
    struct Fixed {
        double s[3], e[3];
        double len;
        bool startIncluded, endIncluded;
    };
    std::vector<Fixed> fixed(m);
    for (int i = 0; i < m; ++i) {
        const KMeshEdge* e = pts[i + 1]->m_pEdge;
        Fixed& f = fixed[i];
        std::copy(e->m_pStartNode->m_coord, e->m_pStartNode->m_coord + 3, f.s);
        std::copy(e->m_pEndNode->m_coord, e->m_pEndNode->m_coord + 3, f.e);
        f.len = Dist(f.s, f.e);
        f.startIncluded = e->m_pStartNode->m_bIncluded != 0;
        f.endIncluded = e->m_pEndNode->m_bIncluded != 0;
    }
    double first[3], last[3];
    Position(pts.front(), first);
    Position(pts.back(), last);
    // kLanes + 1 path states in a ring: lane j reads state cur + j and writes state cur + j + 1.
    constexpr int kStates = kLanes + 1;
    struct State {
        double* t;
        double* pos;
    };
    std::vector<double> tOf(static_cast<size_t>(kStates) * m), posOf(static_cast<size_t>(kStates) * m * 3);
    auto stateAt = [&](int k) {
        const size_t r = static_cast<size_t>(k % kStates);
        return State{tOf.data() + r * m, posOf.data() + r * m * 3};
    };
    int cur = 0;
    for (int i = 0; i < m; ++i) {
        stateAt(cur).t[i] = pts[i + 1]->m_t;
        Position(pts[i + 1], stateAt(cur).pos + 3 * i);
    }

    SlideRun run;
    run.length = l0;
    auto finish = [&]() {
        for (int i = 0; i < m; ++i) pts[i + 1]->m_t = stateAt(cur).t[i];
        return run;
    };
    while (run.passes < maxPasses) {
        KeepProgressAlive();
        State in[kLanes], out[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            in[j] = stateAt(cur + j);
            out[j] = stateAt(cur + j + 1);
        }
        // Lanes 0 .. live - 1 hold passes that only slide; a lane that meets a point that would do
        // more ends itself and the lanes after it, which build on it.
        const int lanes = std::min(kLanes, maxPasses - run.passes);
        int live = lanes;
        int stoppedAt[kLanes] = {};
        for (int step = 0; step < m + 2 * (live - 1); ++step) {
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j) {
                if (j >= live) break;
                const int i = step - 2 * j;
                if (i < 0 || i >= m) continue;
                const Fixed& f = fixed[i];
                const double* pa = i == 0 ? first : out[j].pos + 3 * (i - 1);
                const double* pb = i == m - 1 ? last : in[j].pos + 3 * (i + 1);
                const double old = in[j].t[i];
                double t = old;
                const Unfolded slid = UnfoldPaired(pa, pb, f.s, f.e, f.len, t);
                bool slides = true;
                if (slid == Unfolded::Drop) {
                    slides = false;
                } else if (slid == Unfolded::Stay) {
                    t = old;
                } else if (t < kSnap) {
                    slides = f.startIncluded;
                    t = old;
                } else if (t > 1.0 - kSnap) {
                    slides = f.endIncluded;
                    t = old;
                }
                if (!slides) {
                    live = j;
                    stoppedAt[j] = i;
                    break;
                }
                out[j].t[i] = t;
                double* q = out[j].pos + 3 * i;
                for (int c = 0; c < 3; ++c) q[c] = f.s[c] + t * (f.e[c] - f.s[c]);
            }
        }
        for (int j = 0; j < live; ++j) {
            const double l = ChainLength(first, out[j].pos, m, last);
            ++run.passes;
            ++cur;
            const bool settled = std::fabs(run.length - l) < tolerance;
            run.length = l;
            if (settled) {
                run.stopped = true;
                return finish();
            }
        }
        if (live < lanes) {
            const double* t = stateAt(cur + 1).t;  // lane live's output
            run.slid.assign(t, t + stoppedAt[live]);
            return finish();
        }
    }
    return finish();
}

}  // namespace

void ClusteringCrossParameterization::convert_to_EDGENODE(ZolObList& path) {
    for (ZolPosition pos = path.GetHeadPosition(); pos; pos = pos->next) {
        ZolObject* o = ZolObList::GetAt(pos);
        Point* p = nullptr;
        if (o->m_nType == KIND_NODE) {
            KMeshNode* n = static_cast<KMeshNode*>(o);
            KMeshEdge* e = static_cast<KMeshEdge*>(n->m_edgeList.GetHead());
            if (!e) {
                Print("(convert_to_EDGENODE)what is it?\n");
                continue;
            }
            p = new Point;
            p->m_pEdge = e;
            p->m_t = e->m_pStartNode == n ? 0.0 : 1.0;
        } else if (o->m_nType == KIND_EDGENODE) {
            const Point* old = static_cast<const Point*>(o);
            p = new Point;
            p->m_pEdge = old->m_pEdge;
            p->m_t = old->m_t;
        } else {
            Print("(convert_to_EDGENODE)what is it?\n");
            continue;
        }
        p->m_nVirtual = -1;
        ZolObList::SetAt(pos, p);
    }
}

// One straightening pass. The first slid.size() inner points take the places given there, which a
// sliding lane computed for this very pass.
static void ShortenPass(BRV_ATTRIB_EDGE& path, std::vector<Point*>& created,
                        const std::vector<double>& slid) {
    std::vector<Point*> old;
    for (ZolObject* o : path.m_nodeList) old.push_back(static_cast<Point*>(o));
    if (old.size() < 3) return;
    auto newPoint = [&](KMeshEdge* e, double t) {
        Point* p = new Point;
        p->m_pEdge = e;
        p->m_t = t;
        p->m_nVirtual = -1;
        created.push_back(p);
        return p;
    };

    std::vector<Point*> out = {old.front()};
    for (size_t i = 1; i + 1 < old.size(); ++i) {
        Point* p = old[i];
        if (i <= slid.size()) {
            p->m_t = slid[i - 1];
            out.push_back(p);
            continue;
        }
        Point* a = out.back();
        Point* b = old[i + 1];
        double pa[3], pb[3];
        Position(a, pa);
        Position(b, pb);
        if (AtVertex(p)) {
            KMeshNode* v = VertexOf(p);
            ZolObList ringList;
            v->GetRingNodes(ringList);
            std::vector<KMeshNode*> ring;
            for (KMeshNode* r : Items<KMeshNode>(ringList)) ring.push_back(r);
            const int n = static_cast<int>(ring.size());
            const int posA = n ? FanPosition(v, ring, a) : -1, posB = n ? FanPosition(v, ring, b) : -1;
            if (posA < 0 || posB < 0 || posA == posB) {
                out.push_back(p);  // an open fan or a neighbour not next to v: left as it is
                continue;
            }
            // The spokes met going around v from A to B one way, and the other way.
            std::vector<int> sides[2];
            for (int q = (posA + 1) % (2 * n); q != posB; q = (q + 1) % (2 * n))
                if (q % 2 == 0) sides[0].push_back(q / 2);
            for (int q = (posA - 1 + 2 * n) % (2 * n); q != posB; q = (q - 1 + 2 * n) % (2 * n))
                if (q % 2 == 0) sides[1].push_back(q / 2);
            double sums[2] = {0, 0};
            for (int s = 0; s < 2; ++s) {
                double prev[3] = {pa[0] - v->m_coord[0], pa[1] - v->m_coord[1], pa[2] - v->m_coord[2]};
                for (int r : sides[s]) {
                    const double d[3] = {ring[r]->m_coord[0] - v->m_coord[0], ring[r]->m_coord[1] - v->m_coord[1],
                                         ring[r]->m_coord[2] - v->m_coord[2]};
                    sums[s] += AngleBetween(prev, d);
                    std::copy(d, d + 3, prev);
                }
                const double d[3] = {pb[0] - v->m_coord[0], pb[1] - v->m_coord[1], pb[2] - v->m_coord[2]};
                sums[s] += AngleBetween(prev, d);
            }
            const int side = sums[1] < sums[0] ? 1 : 0;
            for (int r : sides[side]) {
                KMeshEdge* e = FindEdge(v, ring[r]);
                if (e) out.push_back(newPoint(e, e->m_pStartNode == v ? 0.1 : 0.9));
            }
            continue;
        }
        KMeshEdge* e = p->m_pEdge;
        const double* s = e->m_pStartNode->m_coord;
        const double* en = e->m_pEndNode->m_coord;
        double t = p->m_t;
        const Unfolded step = UnfoldPaired(pa, pb, s, en, Dist(s, en), t);
        if (step == Unfolded::Drop) continue;
        if (step == Unfolded::Stay) {
            out.push_back(p);
            continue;
        }
        if (t < kSnap) t = e->m_pStartNode->m_bIncluded ? p->m_t : 0.0;
        else if (t > 1.0 - kSnap) t = e->m_pEndNode->m_bIncluded ? p->m_t : 1.0;
        // The path's points are this registration's own copies: moved in place.
        p->m_t = t;
        out.push_back(p);
    }
    out.push_back(old.back());

    // A point next to the vertex that the previous kept point stands for adds nothing.
    std::vector<Point*> kept;
    KMeshNode* last = nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        Point* p = out[i];
        KMeshNode* v = SnappedVertex(p);
        if (v && v == last && kept.size() > 0) {
            // The path's ends never move: the end replaces the point before it instead.
            if (i + 1 == out.size()) {
                if (kept.size() > 1) kept.back() = p;
                else kept.push_back(p);
            }
            continue;
        }
        kept.push_back(p);
        last = v;
    }
    // A point whose neighbours share a face with it is a detour. Each sweep drops such points
    // front to back, comparing a point with the last one kept and the next one, until a sweep
    // drops none; the sweeps move indices, not the face sets.
    std::vector<FaceSet> faces(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) FillFacesOf(kept[i], faces[i]);
    std::vector<int> at(kept.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = static_cast<int>(i);
    for (bool removed = at.size() > 2; removed;) {
        removed = false;
        size_t w = 1;
        for (size_t r = 1; r + 1 < at.size(); ++r) {
            if (ShareFace(faces[at[w - 1]], faces[at[r]], &faces[at[r + 1]])) {
                removed = true;
                continue;
            }
            at[w++] = at[r];
        }
        at[w++] = at.back();
        at.resize(w);
    }
    // The list's cells are reused: a pass mostly keeps the number of points.
    ZolObList& list = path.m_nodeList;
    ZolPosition pos = list.GetHeadPosition();
    for (int i : at) {
        if (pos) {
            ZolObList::SetAt(pos, kept[i]);
            pos = pos->next;
        } else {
            list.AddTail(kept[i]);
        }
    }
    while (pos) {
        ZolPosition next = pos->next;
        list.RemoveAt(pos);
        pos = next;
    }
}

void ClusteringCrossParameterization::ShortenOnce(BRV_ATTRIB_EDGE& path, std::vector<Point*>& created) {
    ShortenPass(path, created, {});
}

void ClusteringCrossParameterization::StraightenPath(BRV_ATTRIB_EDGE& path) {
    if (path.m_nodeList.GetCount() < 3) return;
    std::vector<Point*> created;
    constexpr int kPasses = 1000;
    constexpr double kTolerance = 1e-7;
    double l0 = path.GetLength();
    std::vector<double> slid;
    for (int pass = 0; pass < kPasses; ++pass) {
        KeepProgressAlive();
        slid.clear();
        // Once a pass has cleaned the path up, the passes that only slide its points run apart.
        if (pass > 0) {
            std::vector<Point*> pts;
            pts.reserve(static_cast<size_t>(path.m_nodeList.GetCount()));
            for (ZolObject* o : path.m_nodeList) pts.push_back(static_cast<Point*>(o));
            if (OnlySlides(pts)) {
                SlideRun run = RunSlidingPasses(pts, l0, kPasses - pass, kTolerance);
                pass += run.passes;
                l0 = run.length;
                if (run.stopped || pass >= kPasses) break;
                slid = std::move(run.slid);
            }
        }
        ShortenPass(path, created, slid);
        const double l = path.GetLength();
        if (std::fabs(l0 - l) < kTolerance) break;
        l0 = l;
    }
    // Points made by the passes that the path no longer holds are freed here; the ones it holds
    // go to the caller with the rest of the path.
    std::unordered_set<const ZolObject*> kept;
    for (ZolObject* o : path.m_nodeList) kept.insert(o);
    for (Point* p : created)
        if (!kept.count(p)) delete p;
}

namespace {

// Inserts a chain of points (nodes, or edge points at t 0 / 1 standing for vertices, or inside
// edges) into the mesh; returns the node chain. Two points on one edge are told apart by
// following the splits made so far.
std::vector<KMeshNode*> InsertChain(KMeshPatch* patch, const std::vector<ZolObject*>& points) {
    struct Split {
        KMeshNode *s, *e, *n;
        double t;
    };
    struct Where {
        KMeshNode *s, *e;
        double t;
    };
    std::vector<Where> where;
    for (ZolObject* o : points) {
        if (o->m_nType == KIND_NODE) {
            where.push_back({static_cast<KMeshNode*>(o), nullptr, 0.0});
        } else {
            const Point* p = static_cast<const Point*>(o);
            where.push_back({p->m_pEdge->m_pStartNode, p->m_pEdge->m_pEndNode, p->m_t});
        }
    }
    std::vector<Split> splits;
    std::vector<KMeshNode*> nodes;
    for (Where w : where) {
        KMeshNode* node = nullptr;
        if (!w.e || w.t == 0.0) {
            node = w.s;
        } else if (w.t == 1.0) {
            node = w.e;
        } else {
            for (bool moved = true; moved;) {
                moved = false;
                for (const Split& sp : splits) {
                    double t0 = -1.0;
                    if (sp.s == w.s && sp.e == w.e) t0 = sp.t;
                    else if (sp.s == w.e && sp.e == w.s) t0 = 1.0 - sp.t;
                    if (t0 <= 0.0 || t0 >= 1.0) continue;
                    if (w.t < t0) {
                        w = {w.s, sp.n, w.t / t0};
                    } else {
                        w = {sp.n, w.e, (w.t - t0) / (1.0 - t0)};
                    }
                    moved = true;
                    break;
                }
            }
            KMeshEdge* edge = FindEdge(w.s, w.e);
            if (edge) {
                Point temp;
                temp.m_pEdge = edge;
                temp.m_t = edge->m_pStartNode == w.s ? w.t : 1.0 - w.t;
                node = addEdgeNode_with_vitual_edgenode(&temp, patch);
                if (node) splits.push_back({w.s, w.e, node, w.t});
            }
        }
        if (node && (nodes.empty() || nodes.back() != node)) nodes.push_back(node);
    }
    return nodes;
}

}  // namespace

void ClusteringCrossParameterization::RegisterPath(int m, int pair) {
    PathSlot* slot = m_pathSlots[m][pair];
    if (!slot) return;
    const int k = slot->m_nPathNum;
    if (k >= PathSlot::kMaxPaths) {
        Print("ERROR: too many paths between %d and %d\n", pair / kFeatureSlotNum + 1, pair % kFeatureSlotNum + 1);
        return;
    }
    ZolObList& path = slot->m_candidatePaths[k];
    if (path.IsEmpty()) return;
    convert_to_EDGENODE(path);
    std::vector<Point*> owned;
    std::vector<Point*> found;
    for (ZolObject* o : path)
        if (o->m_nType == KIND_EDGENODE) found.push_back(static_cast<Point*>(o));
    owned = found;

    BRV_ATTRIB_EDGE curve;
    for (Point* p : found) curve.m_nodeList.AddTail(p);
    if (curve.m_nodeList.GetCount() > 2) {
        // Straightening moves the points in place; the path as found is kept to fall back on.
        std::vector<std::pair<KMeshEdge*, double>> asFound;
        for (const Point* p : found) asFound.emplace_back(p->m_pEdge, p->m_t);
        StraightenPath(curve);
        std::vector<Point*> straight;
        for (ZolObject* o : curve.m_nodeList) straight.push_back(static_cast<Point*>(o));
        for (Point* p : straight)
            if (std::find(owned.begin(), owned.end(), p) == owned.end()) owned.push_back(p);
        // The path as found is a sound chain; a straightened one that is not is left aside.
        if (InsertableChain(straight)) {
            found = straight;
        } else {
            for (size_t i = 0; i < found.size(); ++i) {
                found[i]->m_pEdge = asFound[i].first;
                found[i]->m_t = asFound[i].second;
            }
        }
    }
    std::vector<ZolObject*> chain(found.begin(), found.end());
    const std::vector<KMeshNode*> nodes = InsertChain(m_pPatch[m], chain);
    for (Point* p : owned) delete p;

    path.RemoveAll();
    for (KMeshNode* n : nodes) {
        path.AddTail(n);
        slot->m_paths[k].AddTail(n);
    }
    if (m_pBody[m]) m_pBody[m]->m_pathSlots[pair] = slot;
    const int i = pair / kFeatureSlotNum, j = pair % kFeatureSlotNum;
    Print("model %d : path %d to %d is constructed!\n", m + 1, i + 1, j + 1);
    exclude_Path_Edge_path(m, pair, k);
    UpdateLinkOrder(i, m);
    UpdateLinkOrder(j, m);
    ++slot->m_nPathNum;
}

void ClusteringCrossParameterization::RegisterPathWithoutStraightening(int m, int pair, int k) {
    PathSlot* slot = m_pathSlots[m][pair];
    if (!slot) return;
    const int index = k < 0 ? slot->m_nPathNum : k;
    if (index >= PathSlot::kMaxPaths) return;
    ZolObList& path = slot->m_candidatePaths[index];
    if (path.IsEmpty()) return;
    std::vector<ZolObject*> chain;
    for (ZolObject* o : path) chain.push_back(o);
    const std::vector<KMeshNode*> nodes = InsertChain(m_pPatch[m], chain);
    path.RemoveAll();
    slot->m_paths[index].RemoveAll();
    for (KMeshNode* n : nodes) {
        path.AddTail(n);
        slot->m_paths[index].AddTail(n);
    }
    if (m_pBody[m]) m_pBody[m]->m_pathSlots[pair] = slot;
    exclude_Path_Edge_path(m, pair, index);
    UpdateLinkOrder(pair / kFeatureSlotNum, m);
    UpdateLinkOrder(pair % kFeatureSlotNum, m);
    if (k < 0) ++slot->m_nPathNum;
}

void ClusteringCrossParameterization::exclude_Path_Edge_path(int m, int pair, int k) {
    PathSlot* slot = m_pathSlots[m][pair];
    if (!slot) return;
    if (k < 0) k = slot->m_nPathNum;
    if (k >= PathSlot::kMaxPaths) return;
    KMeshNode* prev = nullptr;
    for (ZolObject* o : slot->m_paths[k]) {
        if (o->m_nType != KIND_NODE) {
            Print("(exclude_Path_Edge_path)ERROR: not a node?\n");
            continue;
        }
        KMeshNode* n = static_cast<KMeshNode*>(o);
        n->m_bIncluded = 1;
        n->m_nPathIndex = pair;
        n->m_nPathNo = k;
        if (prev)
            for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList))
                if (e->HasNode(prev)) {
                    e->m_bIncluded = 1;
                    for (Point* en : Items<Point>(e->m_edgeNodeList)) en->m_bIncluded = 1;
                }
        prev = n;
    }
}

void ClusteringCrossParameterization::UpdateLinkOrder(int slot, int m) {
    KMeshNode* v = m_fpNodes[m][slot];
    if (!v) return;
    v->ClearIntList();
    ZolObList ring;
    v->GetRingNodes(ring);
    for (KMeshNode* r : Items<KMeshNode>(ring)) {
        KMeshEdge* e = FindEdge(r, v);
        const bool onPath = e && e->m_bIncluded;
        if (r->m_nFeatureIndex >= 0 && r->m_nFeatureIndex < kFeatureSlotNum && m_fpNodes[m][r->m_nFeatureIndex] == r) {
            // A path without inner nodes.
            if (onPath) v->m_intList.AddTail(r->m_nFeatureIndex);
            continue;
        }
        const int p = r->m_nPathIndex;
        if (p < 1 || !onPath) continue;
        const int a = p / kFeatureSlotNum, b = p % kFeatureSlotNum;
        if (a != slot && b != slot) continue;
        v->m_intList.AddTail(LinkCode(a == slot ? b : a, r->m_nPathNo));
    }
}
