#include "paths/restricted_shortest_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"

namespace {

constexpr double kUnreached = 1e8;

// ---- per-vertex scratch of mixed vertex lists ----------------------------------------------

inline bool IsNode(const ZolObject* o) { return o->m_nType == KIND_NODE; }
inline KMeshNode* AsNode(ZolObject* o) { return static_cast<KMeshNode*>(o); }
inline BRV_ATTRIB_EDGENODE* AsEdgeNode(ZolObject* o) { return static_cast<BRV_ATTRIB_EDGENODE*>(o); }

inline double& DistOf(ZolObject* o) { return IsNode(o) ? AsNode(o)->m_param[0] : AsEdgeNode(o)->m_dist; }
inline double& MarkOf(ZolObject* o) { return IsNode(o) ? AsNode(o)->m_param[1] : AsEdgeNode(o)->m_mark; }
inline ZolObList& PredOf(ZolObject* o) {
    return IsNode(o) ? AsNode(o)->m_predList : AsEdgeNode(o)->m_predList;
}
inline ZolObject* FirstPred(ZolObject* o) { return PredOf(o).GetHead(); }

void PositionOf(const ZolObject* o, double p[3]) {
    if (IsNode(o)) {
        const double* c = static_cast<const KMeshNode*>(o)->m_coord;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    } else {
        p[0] = p[1] = p[2] = 0.0;
        static_cast<const BRV_ATTRIB_EDGENODE*>(o)->GetPosition(p[0], p[1], p[2]);
    }
}

inline double PointDistance(const double p[3], const double q[3]) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline double NodeDistance(const KMeshNode* a, const KMeshNode* b) {
    const double dx = a->m_coord[0] - b->m_coord[0];
    const double dy = a->m_coord[1] - b->m_coord[1];
    const double dz = a->m_coord[2] - b->m_coord[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns whether every node's m_nIndex is its list position.
bool ResetNodes(KMeshPatch* patch) {
    bool numbered = true;
    int k = 0;
    for (KMeshNode* n : Items<KMeshNode>(patch->m_nodeList)) {
        n->m_param[0] = kUnreached;
        n->m_param[1] = 0.0;
        n->m_predList.RemoveAll();
        numbered = numbered && n->m_nIndex == ++k;
    }
    return numbered;
}

void ResetEdgeNodes(KMeshPatch* patch) {
    for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList))
        for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList)) {
            en->m_dist = kUnreached;
            en->m_mark = 0.0;
            en->m_predList.RemoveAll();
        }
}

// The two frontiers of the label-correcting scheme and its relaxation rules. The next frontier
// is kept as the vertices put at its head (in reverse) and those put at its tail, in arrays
// rather than lists: same order, no list node per queued vertex.
class Frontier {
public:
    // numbered: the patch's nodes carry their list positions as m_nIndex (checked by the reset),
    // so a table by index can tell re-expansions that would change nothing.
    Frontier(ZolObject* start, const KMeshPatch* patch, bool numbered) {
        DistOf(start) = 0.0;
        MarkOf(start) = 1.0;
        m_cur.push_back(start);
        if (numbered) m_expanded.assign(patch->GetNodeCount(), -1.0);
    }

    // Next round; false when nothing was queued.
    bool Advance() {
        m_cur.assign(m_heads.rbegin(), m_heads.rend());
        m_cur.insert(m_cur.end(), m_tails.begin(), m_tails.end());
        m_heads.clear();
        m_tails.clear();
        return !m_cur.empty();
    }
    const std::vector<ZolObject*>& Current() const { return m_cur; }

    // A vertex is queued again at each improvement, so it may be met more than once with the
    // distance it was last expanded at. Relaxing from it then changes nothing: every neighbour
    // already holds that value or better, is marked, or is skipped by rules that only tighten.
    bool AlreadyExpanded(KMeshNode* u) {
        // A node of another patch (a start handed in by mistake) is simply never skipped.
        const unsigned slot = static_cast<unsigned>(u->m_nIndex - 1);
        if (slot >= m_expanded.size()) return false;
        double& last = m_expanded[slot];
        if (last == u->m_param[0]) return true;
        last = u->m_param[0];
        return false;
    }

    // Queueing rule: v is queued only when its distance improves (or it was never queued);
    // a vertex queued before goes to the head of the next frontier, a new one to its tail.
    void Relax(ZolObject* u, ZolObject* v, double nd, double& dv, double& mv, ZolObList& pred) {
        const bool improved = nd < dv;
        if (improved || mv < 0.5) {
            if (mv > 0.5)
                m_heads.push_back(v);
            else
                m_tails.push_back(v);
            SetSinglePred(pred, u);
            mv = 1.0;
        }
        if (improved) dv = nd;
    }

    // The end of a targeted search is marked with [u, end] and never queued.
    static void ReachEnd(ZolObject* u, KMeshNode* end, double nd) {
        double& dv = end->m_param[0];
        double& mv = end->m_param[1];
        if (nd < dv || mv < 0.5) {
            end->m_predList.RemoveAll();
            end->m_predList.AddTail(u);
            end->m_predList.AddTail(end);
            mv = 1.0;
        }
        if (nd < dv) dv = nd;
    }

    // pred becomes [u], reusing its list node when it has one.
    static void SetSinglePred(ZolObList& pred, ZolObject* u) {
        if (pred.GetCount() == 1) {
            ZolObList::SetAt(pred.GetHeadPosition(), u);
        } else {
            pred.RemoveAll();
            pred.AddTail(u);
        }
    }

private:
    std::vector<ZolObject*> m_cur, m_heads, m_tails;
    std::vector<double> m_expanded;  // by m_nIndex - 1: distance at the last expansion
};

// True when following first predecessors from `from` reaches start, without an empty
// predecessor list or a cycle on the way (stale scratch from an unrelated search).
bool ChainReaches(ZolObject* from, ZolObject* start) {
    ZolObject* slow = from;
    ZolObject* fast = from;
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            if (fast == start) return true;
            fast = FirstPred(fast);
            if (!fast) return false;
        }
        slow = FirstPred(slow);
        if (slow == fast) return false;
    }
}

void CopyInto(ZolObList& out, const ZolObList& from) {
    out.RemoveAll();
    out.AddTail(from);
}

// ---- faces around path segments -------------------------------------------------------------

inline bool FaceHasEdge(const KMeshFace* f, const KMeshEdge* e) {
    for (int k = 0; k < f->m_nEdgeNum; ++k)
        if (f->m_edges[k] == e) return true;
    return false;
}

// A triangle "holds" a path vertex when the node is one of its corners or the edge node lies on
// one of its edges.
bool FaceHolds(const KMeshFace* f, ZolObject* v) {
    if (IsNode(v)) return f->HasNode(AsNode(v));
    const KMeshEdge* e = AsEdgeNode(v)->m_pEdge;
    return e && FaceHasEdge(f, e);
}

// Faces that hold both ends of the segment (a, b): at most two on a manifold mesh.
int SegmentFaces(ZolObject* a, ZolObject* b, KMeshFace* out[2]) {
    int n = 0;
    auto add = [&](KMeshFace* f) {
        if (f && n < 2 && (n == 0 || out[0] != f)) out[n++] = f;
    };
    if (!IsNode(a)) std::swap(a, b);
    if (IsNode(a)) {
        if (IsNode(b)) {
            for (KMeshFace* f : Items<KMeshFace>(AsNode(a)->m_faceList))
                if (f->HasNode(AsNode(b))) add(f);
        } else if (KMeshEdge* e = AsEdgeNode(b)->m_pEdge) {
            if (e->m_pLeftFace && e->m_pLeftFace->HasNode(AsNode(a))) add(e->m_pLeftFace);
            if (e->m_pRightFace && e->m_pRightFace->HasNode(AsNode(a))) add(e->m_pRightFace);
        }
    } else {
        KMeshEdge* ea = AsEdgeNode(a)->m_pEdge;
        KMeshEdge* eb = AsEdgeNode(b)->m_pEdge;
        if (ea && eb) {
            for (KMeshFace* f : {ea->m_pLeftFace, ea->m_pRightFace})
                if (f && (f == eb->m_pLeftFace || f == eb->m_pRightFace)) add(f);
        }
    }
    return n;
}

// Segments (a, b) and (b, c) lie inside one triangle.
bool OneTriangle(ZolObject* a, ZolObject* b, ZolObject* c) {
    KMeshFace* faces[2];
    const int n = SegmentFaces(a, b, faces);
    for (int i = 0; i < n; ++i)
        if (FaceHolds(faces[i], c)) return true;
    return false;
}

// ---- edge-node search -----------------------------------------------------------------------

class EdgeNodeSearch {
public:
    EdgeNodeSearch(KMeshNode* end, int regionA, int regionB)
        : m_end(end), m_a(regionA), m_b(regionB), m_restricted(regionA != -1 && regionB != -1) {}

    bool InRegion(const KMeshFace* f) const {
        return !m_restricted || (f->m_nRegion - 1 == m_a || f->m_nRegion - 1 == m_b);
    }

    // Relaxes the neighbours of mesh node u; false on a fault of the mesh.
    bool ExpandNode(Frontier& fr, KMeshNode* u) {
        const double du = u->m_param[0];
        const double bound = m_end->m_param[0];
        for (KMeshEdge* e : Items<KMeshEdge>(u->m_edgeList)) {
            KMeshNode* v = e->GetOtherNode(u);
            const double nd = du + NodeDistance(u, v);
            if (v == m_end) {
                Frontier::ReachEnd(u, m_end, nd);
                break;
            }
            double& dv = v->m_param[0];
            // Without the restriction nothing below acts on a vertex neither improved nor new.
            if (!m_restricted && !(nd < dv || v->m_param[1] < 0.5)) continue;
            if (v->m_bIncluded || std::min(nd, dv) > bound || e->m_bIncluded) continue;
            if (m_restricted) {
                if (!e->m_pLeftFace || !e->m_pRightFace) {
                    std::printf(
                        "(Dijkstra_restricted_ShortestPath_EdgeNode)ERROR: no face on one side of an "
                        "edge.\n");
                    return false;
                }
                if (!InRegion(e->m_pLeftFace) && !InRegion(e->m_pRightFace)) {
                    // Seen across the region border: distance noted, never expanded.
                    if (nd < dv) dv = nd;
                    v->m_param[1] = 1.0;
                    continue;
                }
            }
            fr.Relax(u, v, nd, dv, v->m_param[1], v->m_predList);
        }
        for (KMeshFace* f : Items<KMeshFace>(u->m_faceList)) {
            if (!InRegion(f)) continue;
            KMeshEdge* opposite = nullptr;
            for (int k = 0; k < f->m_nEdgeNum && !opposite; ++k)
                if (f->m_edges[k] && !f->m_edges[k]->HasNode(u)) opposite = f->m_edges[k];
            if (!opposite) {
                std::printf("ERROR: no such edge?\n");
                return false;
            }
            RelaxEdgeNodes(fr, u, u->m_coord, du, bound, opposite);
        }
        return true;
    }

    void ExpandEdgeNode(Frontier& fr, BRV_ATTRIB_EDGENODE* u) {
        KMeshEdge* e = u->m_pEdge;
        if (!e) return;
        const double du = u->m_dist;
        const double bound = m_end->m_param[0];
        double up[3];
        PositionOf(u, up);
        for (KMeshFace* f : {e->m_pLeftFace, e->m_pRightFace}) {
            if (!f || !InRegion(f)) continue;
            for (int k = 1; k <= 3 && k <= f->m_nEdgeNum; ++k) {
                KMeshNode* c = f->GetNode(k);
                if (!c || e->HasNode(c)) continue;
                const double nd = du + PointDistance(up, c->m_coord);
                if (c == m_end) {
                    Frontier::ReachEnd(u, m_end, nd);
                    break;
                }
                if (c->m_bIncluded || std::min(nd, c->m_param[0]) > bound) continue;
                fr.Relax(u, c, nd, c->m_param[0], c->m_param[1], c->m_predList);
            }
            for (int k = 0; k < f->m_nEdgeNum; ++k)
                if (f->m_edges[k] && f->m_edges[k] != e) RelaxEdgeNodes(fr, u, up, du, bound, f->m_edges[k]);
        }
    }

private:
    // u sits at up.
    static void RelaxEdgeNodes(Frontier& fr, ZolObject* u, const double up[3], double du, double bound,
                               KMeshEdge* e) {
        for (BRV_ATTRIB_EDGENODE* v : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList)) {
            double vp[3];
            PositionOf(v, vp);
            const double nd = du + PointDistance(up, vp);
            if (v->m_bIncluded || std::min(nd, v->m_dist) > bound) continue;
            fr.Relax(u, v, nd, v->m_dist, v->m_mark, v->m_predList);
        }
    }

    KMeshNode* m_end;
    int m_a, m_b;
    bool m_restricted;
};

}  // namespace

double Distance(const ZolObject* a, const ZolObject* b) {
    if (IsNode(a) && IsNode(b))
        return NodeDistance(static_cast<const KMeshNode*>(a), static_cast<const KMeshNode*>(b));
    double p[3], q[3];
    PositionOf(a, p);
    PositionOf(b, q);
    return PointDistance(p, q);
}

bool Dijkstra_restricted_ShortestPath_1to1(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                           ZolObList& path, double& length) {
    if (!patch || !start || !end) return false;
    Frontier fr(start, patch, ResetNodes(patch));
    do {
        for (ZolObject* o : fr.Current()) {
            KMeshNode* u = AsNode(o);
            if (fr.AlreadyExpanded(u)) continue;
            const double du = u->m_param[0];
            const double bound = end->m_param[0];
            for (KMeshEdge* e : Items<KMeshEdge>(u->m_edgeList)) {
                KMeshNode* v = e->GetOtherNode(u);
                const double nd = du + NodeDistance(u, v);
                // The end test comes first: an end lying on earlier paths is still reached.
                if (v == end) {
                    Frontier::ReachEnd(u, end, nd);
                    break;
                }
                double& dv = v->m_param[0];
                double& mv = v->m_param[1];
                // Nothing below acts on a vertex neither improved nor new; leaving now spares
                // reading the rest of it.
                if (!(nd < dv || mv < 0.5)) continue;
                if (v->m_bIncluded || std::min(nd, dv) > bound || e->m_bIncluded) continue;
                fr.Relax(u, v, nd, dv, mv, v->m_predList);
            }
        }
    } while (fr.Advance());
    return Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, end, start, length);
}

void Dijkstra_restricted_ShortestPath_1toN(KMeshNode* start, KMeshPatch* patch) {
    if (!patch || !start) return;
    Frontier fr(start, patch, ResetNodes(patch));
    do {
        for (ZolObject* o : fr.Current()) {
            KMeshNode* u = AsNode(o);
            if (fr.AlreadyExpanded(u)) continue;
            const double du = u->m_param[0];
            for (KMeshEdge* e : Items<KMeshEdge>(u->m_edgeList)) {
                KMeshNode* v = e->GetOtherNode(u);
                const double nd = du + NodeDistance(u, v);
                double& dv = v->m_param[0];
                double& mv = v->m_param[1];
                if (!(nd < dv || mv < 0.5)) continue;  // no rule below would act
                if (v->m_nFeatureIndex != -1) {
                    // Paths end at feature points and never pass through them.
                    if (nd < dv || mv < 0.5) {
                        Frontier::SetSinglePred(v->m_predList, u);
                        mv = 1.0;
                    }
                    if (nd < dv) dv = nd;
                    continue;
                }
                if (v->m_bIncluded) continue;
                fr.Relax(u, v, nd, dv, mv, v->m_predList);
            }
        }
    } while (fr.Advance());
}

bool Dijkstra_restricted_ShortestPath_1toN_Backtrack(ZolObList& path, KMeshNode* end, KMeshNode* start,
                                                     double& length) {
    if (!end || !start) return false;
    if (start->m_param[0] != 0.0) {
        std::printf("(Dijkstra_restricted_ShortestPath_1toN_Backtrack)ERROR: StartNode is not the same.\n");
        return false;
    }
    if (end->m_predList.IsEmpty()) return false;
    if (!ChainReaches(end->m_predList.GetHead(), start)) return false;
    if (end->m_predList.GetCount() == 1) end->m_predList.AddTail(end);
    ZolObList found;
    found.AddTail(end->m_predList);
    while (found.GetHead() != start) found.AddHead(FirstPred(found.GetHead()));
    CopyInto(path, found);
    length = end->m_param[0];
    return true;
}

bool Dijkstra_restricted_ShortestPath_EdgeNode(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                               ZolObList& path, double& length, int regionA, int regionB) {
    if (!patch || !start || !end) return false;
    const bool numbered = ResetNodes(patch);
    ResetEdgeNodes(patch);
    EdgeNodeSearch search(end, regionA, regionB);
    Frontier fr(start, patch, numbered);
    do {
        for (ZolObject* u : fr.Current()) {
            if (IsNode(u)) {
                if (fr.AlreadyExpanded(AsNode(u))) continue;
                if (!search.ExpandNode(fr, AsNode(u))) return false;
            } else {
                search.ExpandEdgeNode(fr, AsEdgeNode(u));
            }
        }
    } while (fr.Advance());
    return Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(start, end, path, length);
}

bool Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(KMeshNode* start, KMeshNode* end, ZolObList& path,
                                                         double& length) {
    if (!start || !end || end->m_predList.IsEmpty()) return false;
    if (!ChainReaches(end->m_predList.GetHead(), start)) return false;
    ZolObList found;
    found.AddTail(end->m_predList);
    while (found.GetHead() != start) {
        found.AddHead(FirstPred(found.GetHead()));
        // Straighten: while the two segments after the new head lie in one triangle, the vertex
        // between them goes. Each drop makes a new pair of segments, so look again.
        ZolPosition a = found.GetHeadPosition();
        while (a->next && a->next->next &&
               OneTriangle(ZolObList::GetAt(a), ZolObList::GetAt(a->next), ZolObList::GetAt(a->next->next))) {
            ZolObject* middle = ZolObList::GetAt(a->next);
            if (found.RemoveAt(a->next) != middle) {
                std::printf("ERROR: Removed a different node!?\n");
                return false;
            }
        }
    }
    if (found.GetTail() != end) std::printf("ERROR: last node is not end node!\n");
    CopyInto(path, found);
    length = end->m_param[0];
    return true;
}

void GetRingPolygon(KMeshNode* node, ZolObList& polygon) {
    polygon.RemoveAll();
    if (!node) return;
    ZolObList ring;
    node->GetRingNodes(ring);
    for (ZolPosition pos = ring.GetHeadPosition(); pos; pos = pos->next) {
        KMeshNode* r = AsNode(ZolObList::GetAt(pos));
        KMeshNode* next = AsNode(pos->next ? ZolObList::GetAt(pos->next) : ring.GetHead());
        polygon.AddTail(r);
        KMeshEdge* edge = nullptr;
        for (KMeshEdge* e : Items<KMeshEdge>(r->m_edgeList))
            if (e->m_pStartNode == next || e->m_pEndNode == next) {
                edge = e;
                break;
            }
        if (!edge) continue;
        if (edge->m_pStartNode == r) {
            for (ZolPosition p = edge->m_edgeNodeList.GetHeadPosition(); p; p = p->next)
                polygon.AddTail(ZolObList::GetAt(p));
        } else {
            for (ZolPosition p = edge->m_edgeNodeList.GetTailPosition(); p; p = p->prev)
                polygon.AddTail(ZolObList::GetAt(p));
        }
    }
}
