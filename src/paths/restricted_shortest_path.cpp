#include "paths/restricted_shortest_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/progress.h"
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

// The two frontiers of the label-correcting scheme. The next frontier is kept as the vertices put
// at its head (in reverse) and those put at its tail, in arrays rather than lists: same order, no
// list node per queued vertex.
template <class V>
struct FrontierQueues {
    std::vector<V> cur, heads, tails;

    // A vertex queued before goes to the head of the next frontier, a new one to its tail.
    void Push(V v, bool queuedBefore) { (queuedBefore ? heads : tails).push_back(v); }
    void ClearNext() {
        heads.clear();
        tails.clear();
    }
    // Next round; false when nothing was queued.
    bool Advance() {
        cur.assign(heads.rbegin(), heads.rend());
        cur.insert(cur.end(), tails.begin(), tails.end());
        ClearNext();
        return !cur.empty();
    }
};

// The cost-order searches' heap entries: estimated total f, distance g when queued (stale when it
// differs from the vertex's distance by then).
struct HeapEntry {
    double f, g;
    int v;
    bool operator<(const HeapEntry& o) const { return f > o.f; }  // least f on top
};

enum class Pop { Stop, Skip, Expand };

// Takes the least entry off heap. Stop: past the end's distance (with a margin for rounding),
// where nothing can still lie on a shortest path or give a path vertex its distance. Skip: a stale
// entry, a vertex already expanded at that distance, or the end. Expand: top.v is to be expanded
// at top.g, noted in expanded.
inline Pop PopCheapest(std::vector<HeapEntry>& heap, const std::vector<double>& dist, std::vector<double>& expanded,
                       int end, HeapEntry& top) {
    top = heap.front();
    std::pop_heap(heap.begin(), heap.end());
    heap.pop_back();
    const double bound = dist[end];
    if (bound < kUnreached && top.f > bound + 1e-9 * (1.0 + bound)) return Pop::Stop;
    if (top.g != dist[top.v] || expanded[top.v] == top.g || top.v == end) return Pop::Skip;
    expanded[top.v] = top.g;
    return Pop::Expand;
}

// The queueing rule (see Frontier::Relax) over arrays by vertex number; true when v was queued,
// and its predecessor is then to become the vertex relaxed from.
inline bool RelaxByNumber(FrontierQueues<int>& queues, int v, double nd, std::vector<double>& dist,
                          std::vector<unsigned char>& mark) {
    const bool improved = nd < dist[v];
    const bool queued = improved || !mark[v];
    if (queued) {
        queues.Push(v, mark[v] != 0);
        mark[v] = 1;
    }
    if (improved) dist[v] = nd;
    return queued;
}

// The label-correcting scheme's frontiers over mesh elements, and its relaxation rules.
class Frontier {
public:
    // numbered: the patch's nodes carry their list positions as m_nIndex (checked by the reset),
    // so a table by index can tell re-expansions that would change nothing.
    Frontier(ZolObject* start, const KMeshPatch* patch, bool numbered) {
        DistOf(start) = 0.0;
        MarkOf(start) = 1.0;
        m_queues.cur.push_back(start);
        if (numbered) m_expanded.assign(patch->GetNodeCount(), -1.0);
    }

    // Next round; false when nothing was queued.
    bool Advance() { return m_queues.Advance(); }
    const std::vector<ZolObject*>& Current() const { return m_queues.cur; }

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
            m_queues.Push(v, mv > 0.5);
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
    FrontierQueues<ZolObject*> m_queues;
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

// A triangle "holds" a path vertex when the node is one of its corners or the edge node lies on
// one of its edges.
bool FaceHolds(const KMeshFace* f, ZolObject* v) {
    if (IsNode(v)) return f->HasNode(AsNode(v));
    const KMeshEdge* e = AsEdgeNode(v)->m_pEdge;
    return e && f->HasEdge(e);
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
                const double nd = du + Distance3(up, c->m_coord);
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
            const double nd = du + Distance3(up, vp);
            if (v->m_bIncluded || std::min(nd, v->m_dist) > bound) continue;
            fr.Relax(u, v, nd, v->m_dist, v->m_mark, v->m_predList);
        }
    }

    KMeshNode* m_end;
    int m_a, m_b;
    bool m_restricted;
};

// ---- edge-node search over per-call arrays ------------------------------------------------------

// The edge-node search without touching the mesh's scratch while it runs: the state of the
// vertices it meets lives in arrays, found through tables by node number and edge number that a
// per-call stamp makes fresh in no time, so a search costs what it meets instead of the patch
// size. Edge-node positions are worked out once per search, when their edge is first met.
// Two runs on the same vertices: a run in cost order towards the end on the same arcs, used when
// it can show that its path is the frontier scheme's, and the frontier scheme in its very order
// otherwise. Only the found path's vertices are written back.
class EdgeNodeWork {
public:
    // Why a run gives up: the tables cannot hold the patch (numbers not distinct), a fault of the
    // mesh (left to the reference scheme, which reports it), or a tie on the found path.
    enum class Outcome { Done, Fault, Tie };

    void Begin(const KMeshPatch* patch, KMeshNode* start, KMeshNode* end, int regionA, int regionB) {
        if (++m_stamp == 0) {
            std::fill(m_nodeStamp.begin(), m_nodeStamp.end(), 0u);
            std::fill(m_edgeStamp.begin(), m_edgeStamp.end(), 0u);
            m_stamp = 1;
        }
        m_obj.clear();
        m_blocked.clear();
        m_pos.clear();
        m_dist.clear();
        m_expanded.clear();
        m_pred.clear();
        m_givers.clear();
        m_mark.clear();
        m_border.clear();
        m_settled.clear();
        m_soleGiver.clear();
        m_arcsAt.clear();
        m_arcsEnd.clear();
        m_arcs.clear();
        m_queues.ClearNext();
        m_heap.clear();
        m_bad = false;
        m_frozenTip = -1;
        // Numbers far beyond the patch's counts are not held (a table slot per number).
        m_nodeLimit = 4 * static_cast<size_t>(patch->GetNodeCount()) + 1024;
        m_edgeLimit = 4 * static_cast<size_t>(patch->GetEdgeCount()) + 1024;
        m_end = end;
        m_a = regionA;
        m_b = regionB;
        m_restricted = regionA != -1 && regionB != -1;
        m_endId = NodeId(end);
        m_startId = NodeId(start);
        m_dist[m_startId] = 0.0;
        m_mark[m_startId] = 1;
    }

    // The frontier scheme, as Frontier and EdgeNodeSearch run it on the mesh. A vertex met again at
    // the distance it was expanded at is skipped (nothing would change). After RestartAfterTie it
    // stops once the path can no longer change (see PathDecided and PathSettled).
    Outcome RunFrontier() {
        if (m_bad) return Outcome::Fault;
        m_queues.cur.assign(1, m_startId);
        // A vertex's state is fetched well ahead of its expansion, its arcs (found through that
        // state) a little later.
        constexpr size_t kStateAhead = 12, kArcsAhead = 6;
        do {
            const std::vector<int>& cur = m_queues.cur;
            for (size_t i = 0; i < cur.size(); ++i) {
                if (i + kStateAhead < cur.size()) {
                    const int w = cur[i + kStateAhead];
                    __builtin_prefetch(&m_arcsAt[w]);
                    __builtin_prefetch(&m_arcsEnd[w]);
                    __builtin_prefetch(&m_dist[w]);
                    __builtin_prefetch(&m_expanded[w]);
                }
                if (i + kArcsAhead < cur.size()) PrefetchArcs(cur[i + kArcsAhead]);
                const int u = cur[i];
                if (m_expanded[u] == m_dist[u]) continue;
                KeepProgressAlive();
                m_expanded[u] = m_dist[u];
                if (!FrontierExpand(u)) return Outcome::Fault;
            }
            if (m_frozenTip >= 0 && (m_soleGiver.empty() ? PathSettled() : PathDecided()))
                return Outcome::Done;
        } while (Advance());
        return Outcome::Done;
    }

    // After a cost-order run that ended in a tie: the frontier scheme runs next on the same vertex
    // ids, knowing the distances the cost order settled. Those are lower bounds of any distance the
    // scheme can hold (see RunGoalDirected), so a vertex of the scheme that holds its settled
    // distance keeps it, and its predecessor with it (only an improvement replaces one).
    void RestartAfterTie() {
        const size_t count = m_obj.size();
        m_settled.assign(count, -1.0);
        for (size_t v = 0; v < count; ++v)
            if (m_expanded[v] == m_dist[v]) m_settled[v] = m_dist[v];
        // The end is never expanded; the run ended past its distance, so that is settled too.
        m_settled[m_endId] = m_dist[m_endId];
        m_soleGiver.clear();
        if (!m_restricted) {
            m_soleGiver.assign(count, -1);
            for (size_t v = 0; v < count; ++v)
                if (m_settled[v] >= 0.0 && m_givers[v] == 1) m_soleGiver[v] = m_pred[v];
        }
        std::fill(m_dist.begin(), m_dist.end(), kUnreached);
        std::fill(m_expanded.begin(), m_expanded.end(), -1.0);
        std::fill(m_pred.begin(), m_pred.end(), -1);
        std::fill(m_givers.begin(), m_givers.end(), 0);
        std::fill(m_mark.begin(), m_mark.end(), 0);
        std::fill(m_border.begin(), m_border.end(), 0);
        m_queues.ClearNext();
        m_heap.clear();
        m_dist[m_startId] = 0.0;
        m_mark[m_startId] = 1;
        m_frozenTip = m_endId;
    }

    // Cost order steered by the straight distance to the end, on the arcs of the frontier scheme.
    // Both end with the same distances on every vertex that can lie on a shortest path or give one
    // its distance (the frontier scheme's bound prunes only beyond them), so the path is the same
    // unless a path vertex has two givers: then Tie.
    // With the regions, the frontier scheme also notes distances across the border (an edge whose
    // faces are both off the regions) without expanding from there, and a noted distance blocks
    // later arrivals that are no shorter: its outcome depends on its order. Here such a border arc
    // is taken as an ordinary one (its end expanded only if the scheme could expand it), which gives
    // every vertex a lower bound of any distance the scheme can ever hold. When the path found uses
    // no border arc and has one giver per vertex among all arcs, no note can reach or undercut a
    // path vertex's distance nor add a giver, so the scheme ends with this very path; else Tie.
    Outcome RunGoalDirected() {
        if (m_bad) return Outcome::Fault;
        double ep[3];
        PositionOf(m_end, ep);
        m_endPos[0] = ep[0];
        m_endPos[1] = ep[1];
        m_endPos[2] = ep[2];
        m_heap.push_back({Estimate(m_startId), 0.0, m_startId});
        while (!m_heap.empty()) {
            KeepProgressAlive();
            HeapEntry top;
            const Pop pop = PopCheapest(m_heap, m_dist, m_expanded, m_endId, top);
            if (pop == Pop::Stop) break;
            if (pop == Pop::Skip) continue;
            const int u = top.v;
            if (IsNode(m_obj[u])) {
                if (!CostOrderNode(u)) return Outcome::Fault;
            } else {
                CostOrderEdgeNode(u);
            }
            if (m_bad) return Outcome::Fault;
        }
        if (!(m_dist[m_endId] < kUnreached)) return Outcome::Done;
        size_t steps = 0;
        for (int v = m_endId; v != m_startId; v = m_pred[v])
            if (m_givers[v] != 1 || m_border[v] || m_pred[v] < 0 || ++steps > m_obj.size())
                return Outcome::Tie;
        return Outcome::Done;
    }

    // Whether the predecessors from the end back to the start all hold settled distances: then
    // neither they nor the path can change any more, however long the scheme would go on. The
    // part found settled stays so; the next call walks on from where this one stopped.
    bool PathSettled() {
        size_t steps = 0;
        for (int v = m_frozenTip; v != m_startId; v = m_pred[v]) {
            if (m_settled[v] < 0.0 || m_dist[v] != m_settled[v] || m_pred[v] < 0 || ++steps > m_obj.size())
                return false;
            m_frozenTip = m_pred[v];
        }
        return true;
    }

    // Without the region restriction the scheme ends with the distances the cost order settled on
    // every vertex that can lie on the path, and a vertex with one giver there gets that giver as
    // predecessor whenever it gets its distance. So the path is known as soon as each vertex on it
    // with several givers holds its settled distance: its predecessor is then the one that offered
    // that distance first, and stays. The path's vertices are then given the distance and
    // predecessor they will end with.
    bool PathDecided() {
        m_chain.clear();
        size_t steps = 0;
        for (int v = m_endId; v != m_startId;) {
            if (m_settled[v] < 0.0 || ++steps > m_obj.size()) return false;
            int p = m_soleGiver[v];
            if (p < 0) {
                if (m_dist[v] != m_settled[v]) return false;
                p = m_pred[v];
            }
            if (p < 0) return false;
            m_chain.push_back(v);
            v = p;
        }
        for (size_t k = 0; k < m_chain.size(); ++k) {
            const int v = m_chain[k];
            m_dist[v] = m_settled[v];
            m_pred[v] = k + 1 < m_chain.size() ? m_chain[k + 1] : m_startId;
            m_mark[v] = 1;
        }
        return true;
    }

    // Writes the found path's vertices (distance, mark, predecessor; [u, end] at the end) and
    // extracts it. False when the end was not reached.
    bool Finish(KMeshNode* start, KMeshNode* end, ZolObList& path, double& length) {
        // The predecessors may not lead back to the start (distances noted across the region
        // border can close a cycle): nothing found then.
        size_t steps = 0;
        for (int v = m_endId; v != m_startId; v = m_pred[v])
            if (m_pred[v] < 0 || ++steps > m_obj.size()) return false;
        // The start first: a path back to it ends there even if its scratch said otherwise.
        start->m_param[0] = 0.0;
        start->m_param[1] = 1.0;
        start->m_predList.RemoveAll();
        for (int v = m_endId; v != m_startId; v = m_pred[v]) {
            ZolObject* o = m_obj[v];
            ZolObject* first = m_obj[m_pred[v]];
            DistOf(o) = m_dist[v];
            MarkOf(o) = 1.0;
            ZolObList& pred = PredOf(o);
            pred.RemoveAll();
            pred.AddTail(first);
            if (v == m_endId) pred.AddTail(end);
        }
        return Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(start, end, path, length);
    }

private:
    int AddVertex(ZolObject* o, const double p[3], bool blocked = false) {
        m_obj.push_back(o);
        m_blocked.push_back(blocked);
        m_pos.insert(m_pos.end(), p, p + 3);
        m_dist.push_back(kUnreached);
        m_expanded.push_back(-1.0);
        m_pred.push_back(-1);
        m_givers.push_back(0);
        m_mark.push_back(0);
        m_border.push_back(0);
        m_arcsAt.push_back(-1);
        m_arcsEnd.push_back(0);
        if (m_frozenTip >= 0) m_settled.push_back(-1.0);
        if (!m_soleGiver.empty()) m_soleGiver.push_back(-1);
        return static_cast<int>(m_obj.size()) - 1;
    }

    // A table slot for number n (from 1); -1, and the run marked bad, when n cannot be held.
    int Slot(int n, size_t limit, std::vector<unsigned>& stamps, std::vector<int>& ids) {
        const long slot = static_cast<long>(n) - 1;
        if (slot < 0 || static_cast<size_t>(slot) >= limit) {
            m_bad = true;
            return -1;
        }
        if (static_cast<size_t>(slot) >= stamps.size()) {
            stamps.resize(slot + 1 + slot / 2, 0u);
            ids.resize(stamps.size(), -1);
            m_edgeOf.resize(m_edgeStamp.size(), nullptr);
        }
        return static_cast<int>(slot);
    }

    // The search's id of node n, given one on first use.
    int NodeId(KMeshNode* n) {
        const int s = Slot(n->m_nIndex, m_nodeLimit, m_nodeStamp, m_nodeIds);
        if (s < 0) return AddVertex(n, n->m_coord);  // a stand-in; the run is abandoned
        if (m_nodeStamp[s] == m_stamp) {
            const int id = m_nodeIds[s];
            if (m_obj[id] != n) m_bad = true;  // two nodes share a number
            return id;
        }
        m_nodeStamp[s] = m_stamp;
        return m_nodeIds[s] = AddVertex(n, n->m_coord);
    }

    // The id of the first edge node of e (the others follow in list order); their count in count.
    int EdgeBlock(KMeshEdge* e, int& count) {
        count = e->m_edgeNodeList.GetCount();
        if (count == 0) return 0;
        const int s = Slot(e->m_nIndex, m_edgeLimit, m_edgeStamp, m_edgeIds);
        if (s < 0) {
            count = 0;
            return 0;
        }
        if (m_edgeStamp[s] == m_stamp) {
            if (m_edgeOf[s] != e) m_bad = true;  // two edges share a number
            return m_edgeIds[s];
        }
        m_edgeStamp[s] = m_stamp;
        const int first = static_cast<int>(m_obj.size());
        for (ZolObject* o : e->m_edgeNodeList) {
            double p[3];
            PositionOf(o, p);
            AddVertex(o, p, AsEdgeNode(o)->m_bIncluded != 0);
        }
        m_edgeIds[s] = first;
        m_edgeOf[s] = e;
        return first;
    }

    bool InRegion(const KMeshFace* f) const {
        return !m_restricted || (f->m_nRegion - 1 == m_a || f->m_nRegion - 1 == m_b);
    }

    double Estimate(int v) const {
        const double* p = &m_pos[3 * static_cast<size_t>(v)];
        return Distance3(p, m_endPos) * (1.0 - 1e-9);
    }

    // f->GetNode(k) for k in 1..m_nEdgeNum, without the call.
    static KMeshNode* Corner(const KMeshFace* f, int k) {
        const KMeshEdge* e = f->m_edges[k - 1];
        return e ? (f->m_edgeForward[k - 1] ? e->m_pStartNode : e->m_pEndNode) : nullptr;
    }

    // The face's first edge that misses corner u; null on a fault of the mesh.
    static KMeshEdge* Opposite(const KMeshFace* f, const KMeshNode* u) {
        for (int k = 0; k < f->m_nEdgeNum; ++k)
            if (f->m_edges[k] && !f->m_edges[k]->HasNode(u)) return f->m_edges[k];
        return nullptr;
    }

    bool Advance() { return m_queues.Advance(); }

    // Frontier::Relax on the arrays.
    void Relax(int u, int v, double nd) {
        if (RelaxByNumber(m_queues, v, nd, m_dist, m_mark)) m_pred[v] = u;
    }

    // Frontier::ReachEnd on the arrays (the end's [u, end] pair is written by Finish).
    void ReachEnd(int u, double nd) {
        if (nd < m_dist[m_endId] || !m_mark[m_endId]) {
            m_pred[m_endId] = u;
            m_mark[m_endId] = 1;
        }
        if (nd < m_dist[m_endId]) m_dist[m_endId] = nd;
    }

    // The frontier scheme meets a vertex again and again, each time its distance improves. What
    // its expansion does apart from the distances (the arcs, their lengths, the obstacles, the
    // region tests) is worked out at the first one and kept as a list of arcs for the rest.
    enum ArcKind : unsigned char { kRelax, kReachEnd, kBorderNote, kFaultIfReached, kFault };
    struct Arc {
        double length;
        int to;
        ArcKind kind;
    };

    // EdgeNodeSearch::ExpandNode and ::ExpandEdgeNode on the arrays; false on a fault of the mesh.
    bool FrontierExpand(int u) {
        if (m_arcsAt[u] < 0) BuildArcs(u);
        if (m_bad) return false;
        const double du = m_dist[u];
        // Read once: the end reached below does not tighten it for the rest of this expansion.
        const double bound = m_dist[m_endId];
        for (size_t k = static_cast<size_t>(m_arcsAt[u]), last = m_arcsEnd[u]; k < last; ++k) {
            const Arc& a = m_arcs[k];
            const double nd = du + a.length;
            switch (a.kind) {
                case kReachEnd:
                    ReachEnd(u, nd);
                    break;
                case kFault:
                    return false;
                default:
                    if (std::min(nd, m_dist[a.to]) > bound) break;
                    if (a.kind == kRelax) {
                        Relax(u, a.to, nd);
                    } else if (a.kind == kBorderNote) {
                        // Seen across the region border: distance noted, never expanded.
                        if (nd < m_dist[a.to]) m_dist[a.to] = nd;
                        m_mark[a.to] = 1;
                    } else {
                        return false;
                    }
            }
        }
        return true;
    }

    // The arc lists lie far apart and a vertex is expanded many times, each time a cache miss or
    // more: the frontier asks for them a few vertices ahead (see RunFrontier).
    void PrefetchArcs(int u) const {
        const long at = m_arcsAt[u];
        if (at < 0) return;
        const char* p = reinterpret_cast<const char*>(m_arcs.data() + at);
        const char* end = reinterpret_cast<const char*>(m_arcs.data() + m_arcsEnd[u]);
        for (; p < end; p += 64) __builtin_prefetch(p);
    }

    // The arcs of u in the order the frontier scheme relaxes them, without those its obstacles
    // always skip, held in m_arcs from m_arcsAt[u] to m_arcsEnd[u].
    void BuildArcs(int u) {
        m_arcsAt[u] = static_cast<long>(m_arcs.size());
        auto add = [&](double length, int to, ArcKind kind) { m_arcs.push_back({length, to, kind}); };
        auto edgeNodes = [&](const double up[3], KMeshEdge* e) {
            int count = 0;
            const int first = EdgeBlock(e, count);
            for (int v = first; v < first + count; ++v)
                if (!m_blocked[v]) add(Distance3(up, &m_pos[3 * static_cast<size_t>(v)]), v, kRelax);
        };
        if (IsNode(m_obj[u])) {
            KMeshNode* un = AsNode(m_obj[u]);
            for (KMeshEdge* e : Items<KMeshEdge>(un->m_edgeList)) {
                KMeshNode* v = e->GetOtherNode(un);
                if (v == m_end) {
                    add(NodeDistance(un, v), m_endId, kReachEnd);
                    break;
                }
                if (v->m_bIncluded || e->m_bIncluded) continue;
                ArcKind kind = kRelax;
                if (m_restricted) {
                    if (!e->m_pLeftFace || !e->m_pRightFace)
                        kind = kFaultIfReached;
                    else if (!InRegion(e->m_pLeftFace) && !InRegion(e->m_pRightFace))
                        kind = kBorderNote;
                }
                add(NodeDistance(un, v), NodeId(v), kind);
            }
            for (KMeshFace* f : Items<KMeshFace>(un->m_faceList)) {
                if (!InRegion(f)) continue;
                KMeshEdge* opposite = Opposite(f, un);
                if (!opposite) {
                    add(0.0, u, kFault);
                    break;
                }
                edgeNodes(un->m_coord, opposite);
            }
        } else {
            ForEachEdgeNodeArc(
                u,
                [&](KMeshNode* c, double length) {
                    if (c == m_end)
                        add(length, m_endId, kReachEnd);
                    else if (!c->m_bIncluded)
                        add(length, NodeId(c), kRelax);
                },
                edgeNodes);
        }
        m_arcsEnd[u] = m_arcs.size();
    }

    // The arcs out of edge node u, in the order both schemes relax them: per face beside its edge
    // (in the face's region), corner(c, length of the arc) for the corners off the edge, up to and
    // including the end, then edges(position of u, edge) for the face's other edges.
    template <class OnCorner, class OnEdge>
    void ForEachEdgeNodeArc(int u, OnCorner&& corner, OnEdge&& edges) {
        KMeshEdge* e = AsEdgeNode(m_obj[u])->m_pEdge;
        if (!e) return;
        const double up[3] = {m_pos[3 * u], m_pos[3 * u + 1], m_pos[3 * u + 2]};
        for (KMeshFace* f : {e->m_pLeftFace, e->m_pRightFace}) {
            if (!f || !InRegion(f)) continue;
            for (int k = 1; k <= 3 && k <= f->m_nEdgeNum; ++k) {
                KMeshNode* c = Corner(f, k);
                if (!c || e->HasNode(c)) continue;
                corner(c, Distance3(up, c->m_coord));
                if (c == m_end) break;
            }
            for (int k = 0; k < f->m_nEdgeNum; ++k)
                if (f->m_edges[k] && f->m_edges[k] != e) edges(up, f->m_edges[k]);
        }
    }

    // Whether node n is a corner of a face in the regions (the frontier scheme expands no other).
    bool TouchesRegion(const KMeshNode* n) const {
        for (const KMeshFace* f : Items<KMeshFace>(n->m_faceList))
            if (InRegion(f)) return true;
        return false;
    }

    // An offer of nd to v from u in cost order, across the region border or not; counts the
    // vertices giving v its distance.
    void Offer(int u, int v, double nd, bool border = false) {
        if (nd < m_dist[v]) {
            m_dist[v] = nd;
            m_pred[v] = u;
            m_mark[v] = 1;
            m_givers[v] = 1;
            m_border[v] = border;
            if (v != m_endId && (!border || TouchesRegion(AsNode(m_obj[v])))) {
                m_heap.push_back({nd + Estimate(v), nd, v});
                std::push_heap(m_heap.begin(), m_heap.end());
            }
        } else if (nd == m_dist[v]) {
            ++m_givers[v];
        }
    }

    // The arcs of FrontierNode: an edge's other node unless it or the edge is included (the end
    // always, and no edge after it), with an edge between faces off the regions taken as a border
    // arc; the edge nodes opposite in each face of the regions.
    bool CostOrderNode(int u) {
        KMeshNode* un = AsNode(m_obj[u]);
        const double du = m_dist[u];
        for (KMeshEdge* e : Items<KMeshEdge>(un->m_edgeList)) {
            KMeshNode* v = e->GetOtherNode(un);
            const double nd = du + NodeDistance(un, v);
            if (v == m_end) {
                Offer(u, m_endId, nd);
                break;
            }
            if (v->m_bIncluded || e->m_bIncluded) continue;
            bool border = false;
            if (m_restricted) {
                if (!e->m_pLeftFace || !e->m_pRightFace) return false;
                border = !InRegion(e->m_pLeftFace) && !InRegion(e->m_pRightFace);
            }
            Offer(u, NodeId(v), nd, border);
        }
        for (KMeshFace* f : Items<KMeshFace>(un->m_faceList)) {
            if (!InRegion(f)) continue;
            KMeshEdge* opposite = Opposite(f, un);
            if (!opposite) return false;
            CostOrderEdgeNodes(u, un->m_coord, du, opposite);
        }
        return true;
    }

    void CostOrderEdgeNode(int u) {
        const double du = m_dist[u];
        ForEachEdgeNodeArc(
            u,
            [&](KMeshNode* c, double length) {
                if (c == m_end)
                    Offer(u, m_endId, du + length);
                else if (!c->m_bIncluded)
                    Offer(u, NodeId(c), du + length);
            },
            [&](const double up[3], KMeshEdge* other) { CostOrderEdgeNodes(u, up, du, other); });
    }

    void CostOrderEdgeNodes(int u, const double up[3], double du, KMeshEdge* e) {
        int count = 0;
        const int first = EdgeBlock(e, count);
        for (int v = first; v < first + count; ++v) {
            if (m_blocked[v]) continue;
            Offer(u, v, du + Distance3(up, &m_pos[3 * static_cast<size_t>(v)]));
        }
    }

    // Tables by number - 1: the stamp of the search that last used the slot, and the id it gave.
    std::vector<unsigned> m_nodeStamp, m_edgeStamp;
    std::vector<int> m_nodeIds, m_edgeIds;
    std::vector<KMeshEdge*> m_edgeOf;
    size_t m_nodeLimit = 0, m_edgeLimit = 0;
    unsigned m_stamp = 0;

    // By id: the vertex, whether it is an included edge node (read once per search), its
    // position, and its search state.
    std::vector<ZolObject*> m_obj;
    std::vector<unsigned char> m_blocked;
    std::vector<double> m_pos;
    std::vector<double> m_dist;
    std::vector<double> m_expanded;  // distance at the last expansion, -1 before
    std::vector<int> m_pred;
    std::vector<int> m_givers;  // cost order: offers of the current distance
    std::vector<unsigned char> m_mark;
    std::vector<unsigned char> m_border;  // cost order: the current distance came across the border
    std::vector<double> m_settled;        // after a tie: the distance cost order settled, -1 if none
    std::vector<long> m_arcsAt;           // frontier scheme: where the vertex's arcs start, -1 if not yet
    std::vector<size_t> m_arcsEnd;
    std::vector<Arc> m_arcs;
    int m_frozenTip = -1;  // after a tie: where PathSettled goes on; -1 otherwise
    // After a tie without the region restriction: the one vertex giving each vertex its settled
    // distance in cost order, -1 where there are several or none; empty otherwise.
    std::vector<int> m_soleGiver;
    std::vector<int> m_chain;

    FrontierQueues<int> m_queues;
    std::vector<HeapEntry> m_heap;
    KMeshNode* m_end = nullptr;
    double m_endPos[3] = {0, 0, 0};
    int m_startId = 0, m_endId = 0;
    int m_a = -1, m_b = -1;
    bool m_restricted = false;
    bool m_bad = false;
};

// ---- node-only searches over a compact copy of the node graph ----------------------------------

// Per relaxation the node searches need the neighbour, the edge length and the neighbour's search
// state. Read through list cells, edge records and node records that costs several cache misses;
// held here in arrays by node number (m_nIndex - 1) it costs little. The searches run on the
// arrays in the very order the list-based scheme does and write their outcome into the nodes at
// the end, so the nodes end up as the list-based search leaves them.
class NodeGraph {
public:
    // False when the patch cannot be held: nodes not numbered by list position, or an edge leading
    // to a node outside the node list.
    bool Build(KMeshPatch* patch) {
        m_nodes.clear();
        m_first.clear();
        m_adjNode.clear();
        m_adjEdge.clear();
        m_adjLength.clear();
        int k = 0;
        for (KMeshNode* n : Items<KMeshNode>(patch->m_nodeList)) {
            if (n->m_nIndex != ++k) return false;
            m_nodes.push_back(n);
        }
        const int count = k;
        m_first.reserve(count + 1);
        for (KMeshNode* u : m_nodes) {
            KeepProgressAlive();
            m_first.push_back(static_cast<int>(m_adjNode.size()));
            for (KMeshEdge* e : Items<KMeshEdge>(u->m_edgeList)) {
                KMeshNode* v = e->GetOtherNode(u);
                if (!v) return false;
                const unsigned slot = static_cast<unsigned>(v->m_nIndex - 1);
                if (slot >= static_cast<unsigned>(count) || m_nodes[slot] != v) return false;
                m_adjNode.push_back(static_cast<int>(slot));
                m_adjEdge.push_back(e);
                m_adjLength.push_back(NodeDistance(u, v));
            }
        }
        m_first.push_back(static_cast<int>(m_adjNode.size()));
        m_xyz.clear();
        m_xyz.reserve(3 * static_cast<size_t>(count));
        for (const KMeshNode* n : m_nodes) m_xyz.insert(m_xyz.end(), n->m_coord, n->m_coord + 3);
        m_dist.assign(count, kUnreached);
        m_expanded.assign(count, -1.0);
        m_pred.assign(count, -1);
        m_mark.assign(count, 0);
        m_touched.assign(count, 0);
        m_final.assign(count, kUnreached);
        m_sole.assign(count, -1);
        m_seen.assign(count, 0u);
        m_finalList.clear();
        m_touchedList.clear();
        m_lastTouched.clear();
        return true;
    }

    int SlotOf(const KMeshNode* n) const {
        const unsigned slot = static_cast<unsigned>(n->m_nIndex - 1);
        return slot < m_nodes.size() && m_nodes[slot] == n ? static_cast<int>(slot) : -1;
    }

    // Search from start; end is -1 for the 1-to-N search. Afterwards every node holds what the
    // search gave it or the reset state. noted: null when any node may hold stale scratch, else
    // the nodes besides those of the last search that may.
    void Search(int start, int end, const std::vector<KMeshNode*>* noted, const std::vector<int>* targets = nullptr) {
        m_lastTouched.swap(m_touchedList);
        ClearState();
        // The ends whose paths the caller reads: the targets of a 1-to-N search, the end of a
        // targeted one; none for a 1-to-N search to every node.
        std::vector<int> ends;
        if (end < 0 && targets) {
            if (CostOrderToTargets(start, *targets)) {
                Finish(end, noted);
                return;
            }
            ends = *targets;
            HandOverAfterTie(start, end, ends);
        }
        if (end >= 0 && end != start) {
            if (GoalDirected(start, end)) {
                Finish(end, noted);
                return;
            }
            ends.assign(1, end);
            HandOverAfterTie(start, end, ends);
        }
        Touch(start);
        m_dist[start] = 0.0;
        m_mark[start] = 1;
        m_queues.cur.assign(1, start);
        m_endPair = false;
        do {
            for (int u : m_queues.cur) {
                KeepProgressAlive();
                // Met again with the distance it was expanded at: relaxing again changes nothing.
                if (m_expanded[u] == m_dist[u]) continue;
                m_expanded[u] = m_dist[u];
                if (end >= 0)
                    ExpandTargeted(u, end);
                else
                    ExpandToAll(u);
            }
            // Once the path to each end is decided, no later round can change it: the paths are
            // what the full run would give.
        } while (!(m_tips.size() && ChainsDecided(start, end, ends)) && Advance());
        m_tips.clear();
        for (int t : m_finalList) {
            m_final[t] = kUnreached;
            m_sole[t] = -1;
        }
        m_finalList.clear();
        Finish(end, noted);
    }

private:
    // The nodes are written only now (the search reads none of their scratch): a node the search
    // reached is set at once instead of being reset and set again.
    void Finish(int end, const std::vector<KMeshNode*>* noted) {
        if (noted) {
            for (int s : m_lastTouched) {
                KeepProgressAlive();
                if (!m_touched[s]) ResetNode(m_nodes[s]);
            }
            for (KMeshNode* n : *noted) {
                // A noted node outside the node list is not the full reset's business either.
                const int s = SlotOf(n);
                if (s >= 0 && !m_touched[s]) ResetNode(n);
            }
        } else {
            for (size_t s = 0; s < m_nodes.size(); ++s) {
                KeepProgressAlive();
                if (!m_touched[s]) ResetNode(m_nodes[s]);
            }
        }
        WriteBack(end);
    }

    // Lower bound of the path length from node s to node t: their straight-line distance, shrunk a
    // little so that rounding in the summed edge lengths never makes it overestimate.
    double Estimate(int s, int t) const {
        const double* a = &m_xyz[3 * static_cast<size_t>(s)];
        const double* b = &m_xyz[3 * static_cast<size_t>(t)];
        const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz) * (1.0 - 1e-9);
    }

    // A cost-order run met a tie on a path to one of ends: the frontier scheme's order decides it.
    // Its settled distances and sole givers are kept (when every end was reached), so that the
    // scheme can stop once the paths to the ends are decided; what it wrote is cleared.
    void HandOverAfterTie(int start, int end, const std::vector<int>& ends) {
        bool reached = true;
        for (int e : ends) reached = reached && m_dist[e] < kUnreached;
        if (reached) {
            // The ends are never expanded; the run ended past their distances, so those are settled.
            for (int t : m_touchedList)
                if (m_expanded[t] == m_dist[t]) {
                    m_final[t] = m_dist[t];
                    m_finalList.push_back(t);
                }
            for (int e : ends)
                if (!(m_final[e] < kUnreached)) {
                    m_final[e] = m_dist[e];
                    m_finalList.push_back(e);
                }
            NoteSoleGivers(start, end);
            m_tips = ends;
        }
        m_lastTouched.insert(m_lastTouched.end(), m_touchedList.begin(), m_touchedList.end());
        ClearState();
    }

    // The neighbours that give node v its current distance over an arc the frontier scheme
    // relaxes (end: that of a targeted search, -1 for a 1-to-N one); giver receives the last of
    // them, and settled says whether all were expanded at their current distances.
    int Givers(int v, int start, int end, int& giver, bool& settled) const {
        int givers = 0;
        settled = true;
        for (int b = m_first[v], last = m_first[v + 1]; b < last; ++b) {
            const int u = m_adjNode[b];
            if (m_dist[u] >= kUnreached || m_dist[u] + m_adjLength[b] != m_dist[v]) continue;
            bool open;
            if (end < 0) {
                // Only the start and free nodes that are no feature points are expanded.
                open = u == start || (m_nodes[u]->m_nFeatureIndex == -1 && !m_nodes[u]->m_bIncluded);
            } else {
                int a = m_first[u];
                while (m_adjNode[a] != v) ++a;
                open = ArcOpen(u, a, end);
            }
            if (!open) continue;
            settled = settled && m_expanded[u] == m_dist[u];
            ++givers;
            giver = u;
        }
        return givers;
    }

    // The 1-to-N search in cost order, on the same arcs as the frontier scheme (ExpandToAll), until
    // every target holds its final distance. Both end with the same distances on every node nearer
    // than the farthest target, so they give the targets the same paths unless a path node has two
    // neighbours giving it its distance (a tie), which only the frontier scheme's order settles.
    // True when no path to a target has a tie (the state then holds those paths as the frontier
    // scheme would); false, with the state to be cleared, otherwise. A flood that re-expands each
    // node several times becomes one pass over the nodes nearer than the farthest target.
    bool CostOrderToTargets(int start, const std::vector<int>& targets) {
        std::vector<HeapEntry>& heap = m_heap;
        heap.clear();
        Touch(start);
        m_dist[start] = 0.0;
        m_mark[start] = 1;
        heap.push_back({0.0, 0.0, start});
        double farthest = kUnreached;  // of the targets, once all are reached
        bool targetMoved = true;       // a feature point's distance changed since farthest was taken
        while (!heap.empty()) {
            const HeapEntry top = heap.front();
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
            if (targetMoved) {
                farthest = 0.0;
                for (int t : targets) farthest = std::max(farthest, m_dist[t]);
                targetMoved = false;
            }
            // Past the farthest target (with a margin for rounding) nothing can still give a
            // path node its distance.
            if (farthest < kUnreached && top.g > farthest + 1e-9 * (1.0 + farthest)) break;
            if (top.g != m_dist[top.v] || m_expanded[top.v] == top.g) continue;
            KeepProgressAlive();
            const int u = top.v;
            m_expanded[u] = top.g;
            for (int a = m_first[u], last = m_first[u + 1]; a < last; ++a) {
                const int v = m_adjNode[a];
                const double nd = top.g + m_adjLength[a];
                if (!(nd < m_dist[v])) continue;
                const KMeshNode* vn = m_nodes[v];
                if (vn->m_nFeatureIndex != -1) {
                    // Reached, never passed through (and never queued).
                    SetReached(v, u, nd);
                    targetMoved = true;
                    continue;
                }
                if (vn->m_bIncluded) continue;
                SetReached(v, u, nd);
                heap.push_back({nd, nd, v});
                std::push_heap(heap.begin(), heap.end());
            }
        }
        // Each node on a path to a target must have exactly one neighbour, expanded at its final
        // distance, that gives it its distance. Paths share their first stretches: each node is
        // looked at once.
        if (++m_stamp == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0u);
            m_stamp = 1;
        }
        for (int t : targets) {
            if (!(m_dist[t] < kUnreached)) continue;  // the frontier scheme fails alike (same arcs)
            for (int v = t; v != start && m_seen[v] != m_stamp;) {
                m_seen[v] = m_stamp;
                int giver = -1;
                bool settled = true;
                // A giver not settled: cannot vouch for it.
                if (Givers(v, start, -1, giver, settled) != 1 || !settled) return false;
                v = m_pred[v];
                if (v < 0) return false;
            }
        }
        return true;
    }

    // Whether the arc u -> v is one the frontier scheme relaxes in a search to end: the end is
    // reached from any neighbour (the arcs after it in that neighbour's list are never relaxed),
    // other nodes only when they and the edge are free; the end is never expanded.
    bool ArcOpen(int u, int a, int end) const {
        if (u == end) return false;
        const int v = m_adjNode[a];
        if (v == end) return true;
        for (int b = m_first[u]; b < a; ++b)
            if (m_adjNode[b] == end) return false;
        return !m_nodes[v]->m_bIncluded && !m_adjEdge[a]->m_bIncluded;
    }

    // The targeted search in cost order, steered by Estimate, on the same arcs as the frontier
    // scheme. Both end with the same distances on every node that can lie on a shortest path, so
    // they find the same path unless a path node has two neighbours giving it its distance (a
    // tie), which only the frontier scheme's order settles. True when the path found has no tie
    // (the state then holds it as the frontier scheme would); false, with the state to be
    // cleared, otherwise.
    bool GoalDirected(int start, int end) {
        std::vector<HeapEntry>& heap = m_heap;
        heap.clear();
        m_endPair = false;
        Touch(start);
        m_dist[start] = 0.0;
        m_mark[start] = 1;
        heap.push_back({Estimate(start, end), 0.0, start});
        // Beside it, step for step, a breadth-first walk back from the end over the arcs that may
        // lead into it (a superset of them): when that runs dry without meeting the start, the end
        // is cut off, which the search alone would learn only after flooding the start's side.
        if (++m_stamp == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0u);
            m_stamp = 1;
        }
        m_back.assign(1, end);
        m_seen[end] = m_stamp;
        size_t backHead = 0;
        bool backActive = true;
        while (!heap.empty()) {
            if (backActive) {
                if (backHead == m_back.size()) break;  // the end is cut off from the start
                const int x = m_back[backHead++];
                for (int b = m_first[x], last = m_first[x + 1]; b < last; ++b) {
                    const int u = m_adjNode[b];
                    if (x != end && m_adjEdge[b]->m_bIncluded) continue;
                    if (u == start) {
                        backActive = false;
                        break;
                    }
                    if (u == end || m_seen[u] == m_stamp || m_nodes[u]->m_bIncluded) continue;
                    m_seen[u] = m_stamp;
                    m_back.push_back(u);
                }
            }
            HeapEntry top;
            const Pop pop = PopCheapest(heap, m_dist, m_expanded, end, top);
            if (pop == Pop::Stop) break;
            if (pop == Pop::Skip) continue;
            const int u = top.v;
            for (int a = m_first[u], last = m_first[u + 1]; a < last; ++a) {
                const int v = m_adjNode[a];
                const double nd = top.g + m_adjLength[a];
                if (v == end) {
                    if (nd < m_dist[v]) {
                        SetReached(v, u, nd);
                        m_endPair = true;
                    }
                    break;
                }
                if (!(nd < m_dist[v]) || m_nodes[v]->m_bIncluded || m_adjEdge[a]->m_bIncluded) continue;
                SetReached(v, u, nd);
                heap.push_back({nd + Estimate(v, end), nd, v});
                std::push_heap(heap.begin(), heap.end());
            }
        }
        // Unreached: the frontier scheme fails alike (same arcs).
        if (!(m_dist[end] < kUnreached)) return true;
        // Each path node must have exactly one neighbour, closed at its final distance, that gives
        // it its distance over an open arc.
        for (int v = end; v != start;) {
            int giver = -1;
            bool settled = true;
            // A giver not settled: cannot vouch for it.
            if (Givers(v, start, end, giver, settled) != 1 || !settled) return false;
            v = m_pred[v];
            if (v < 0) return false;
        }
        return true;
    }

    // After a cost-order run that met a tie, for every node it settled: the one neighbour that
    // gives the node its settled distance over an arc the frontier scheme relaxes, or -1 when there
    // are several, or one not settled. end: that of the targeted search, -1 for the 1-to-N one.
    // Every neighbour that could give a node on a shortest path to a target its distance lies on
    // one too, and was settled; the walks of ChainsDecided meet no other node.
    void NoteSoleGivers(int start, int end) {
        for (int v : m_finalList) {
            int giver = -1;
            bool settled = true;
            m_sole[v] = Givers(v, start, end, giver, settled) == 1 && settled ? giver : -1;
        }
    }

    // The predecessor a node settled by cost order ends with in the frontier scheme, once that is
    // known: its sole giver, or, with several, the one that offered the settled distance first
    // (the node holds that distance now, and only an improvement would replace it); -1 before.
    int DecidedPred(int v) const {
        if (!(m_final[v] < kUnreached)) return -1;
        if (m_sole[v] >= 0) return m_sole[v];
        return m_dist[v] == m_final[v] ? m_pred[v] : -1;
    }

    // Whether the paths to all ends are decided (see DecidedPred); each walk goes on from where the
    // last call stopped (m_tips). When they are, their nodes are given the distance and
    // predecessor they will end with, which no later round could change.
    bool ChainsDecided(int start, int end, const std::vector<int>& ends) {
        for (int& v : m_tips) {
            for (size_t steps = 0; v != start; ++steps) {
                const int p = DecidedPred(v);
                if (p < 0 || steps > m_nodes.size()) return false;
                v = p;
            }
        }
        for (int t : ends)
            for (int v = t; v != start;) {
                const int p = DecidedPred(v);
                SetReached(v, p, m_final[v]);
                v = p;
            }
        if (end >= 0) m_endPair = true;
        return true;
    }

    static void ResetNode(KMeshNode* n) {
        n->m_param[0] = kUnreached;
        n->m_param[1] = 0.0;
        n->m_predList.RemoveAll();
    }

    void Touch(int s) {
        if (!m_touched[s]) {
            m_touched[s] = 1;
            m_touchedList.push_back(s);
        }
    }

    // v reached at distance d from the node from.
    void SetReached(int v, int from, double d) {
        Touch(v);
        m_dist[v] = d;
        m_pred[v] = from;
        m_mark[v] = 1;
    }

    void ClearState() {
        for (int s : m_lastTouched) {
            m_dist[s] = kUnreached;
            m_expanded[s] = -1.0;
            m_pred[s] = -1;
            m_mark[s] = 0;
            m_touched[s] = 0;
        }
        m_touchedList.clear();
        m_queues.ClearNext();
    }

    bool Advance() { return m_queues.Advance(); }

    // The queueing rule of the frontier scheme (see Frontier::Relax).
    void Relax(int u, int v, double nd) {
        if (!RelaxByNumber(m_queues, v, nd, m_dist, m_mark)) return;
        Touch(v);
        m_pred[v] = u;
    }

    void ExpandTargeted(int u, int end) {
        const double du = m_dist[u];
        const double bound = m_dist[end];
        for (int a = m_first[u], last = m_first[u + 1]; a < last; ++a) {
            const int v = m_adjNode[a];
            const double nd = du + m_adjLength[a];
            const double dv = m_dist[v];
            // The end test comes first: an end lying on earlier paths is still reached.
            if (v == end) {
                if (nd < dv || !m_mark[v]) {
                    Touch(v);
                    m_pred[v] = u;
                    m_endPair = true;
                    m_mark[v] = 1;
                }
                if (nd < dv) m_dist[v] = nd;
                break;
            }
            // Nothing below acts on a vertex neither improved nor new.
            if (!(nd < dv || !m_mark[v])) continue;
            if (std::min(nd, dv) > bound || m_nodes[v]->m_bIncluded || m_adjEdge[a]->m_bIncluded) continue;
            Relax(u, v, nd);
        }
    }

    void ExpandToAll(int u) {
        const double du = m_dist[u];
        for (int a = m_first[u], last = m_first[u + 1]; a < last; ++a) {
            const int v = m_adjNode[a];
            const double nd = du + m_adjLength[a];
            const double dv = m_dist[v];
            if (!(nd < dv || !m_mark[v])) continue;  // no rule below would act
            const KMeshNode* vn = m_nodes[v];
            if (vn->m_nFeatureIndex != -1) {
                // Paths end at feature points and never pass through them.
                Touch(v);
                m_pred[v] = u;
                m_mark[v] = 1;
                if (nd < dv) m_dist[v] = nd;
                continue;
            }
            if (vn->m_bIncluded) continue;
            Relax(u, v, nd);
        }
    }

    // The outcome into the nodes: distance, mark and predecessor list (empty, [u], or [u, end]
    // for the end of a targeted search), reusing the list cells a node already has.
    void WriteBack(int end) {
        for (int s : m_touchedList) {
            KeepProgressAlive();
            KMeshNode* n = m_nodes[s];
            n->m_param[0] = m_dist[s];
            n->m_param[1] = m_mark[s] ? 1.0 : 0.0;
            ZolObList& pred = n->m_predList;
            ZolObject* first = m_pred[s] < 0 ? nullptr : m_nodes[m_pred[s]];
            ZolObject* second = first && s == end && m_endPair ? n : nullptr;
            const int count = (first ? 1 : 0) + (second ? 1 : 0);
            if (pred.GetCount() == count) {
                if (first) ZolObList::SetAt(pred.GetHeadPosition(), first);
                if (second) ZolObList::SetAt(pred.GetTailPosition(), second);
                continue;
            }
            pred.RemoveAll();
            if (first) pred.AddTail(first);
            if (second) pred.AddTail(second);
        }
    }

    std::vector<KMeshNode*> m_nodes;
    std::vector<int> m_first;
    std::vector<int> m_adjNode;
    std::vector<KMeshEdge*> m_adjEdge;
    std::vector<double> m_adjLength;

    std::vector<double> m_dist;
    std::vector<double> m_expanded;  // distance at the last expansion, -1 before
    std::vector<int> m_pred;
    std::vector<unsigned char> m_mark;
    std::vector<unsigned char> m_touched;
    std::vector<int> m_touchedList;  // nodes written by the last search
    std::vector<int> m_lastTouched;  // those of the one before, while a search runs
    FrontierQueues<int> m_queues;
    std::vector<double> m_xyz;  // node coordinates by slot
    // After a cost-order run that met a tie, while the frontier scheme reruns the search: the
    // distances it settled, NoteSoleGivers' by node (-1 where none), and where ChainsDecided's
    // walk from each end goes on.
    std::vector<double> m_final;
    std::vector<int> m_finalList;
    std::vector<int> m_sole;
    std::vector<int> m_tips;
    // Goal-directed search: estimated total f, distance g when queued (stale when it differs).
    std::vector<HeapEntry> m_heap;
    std::vector<int> m_back;         // the walk back from the end
    std::vector<unsigned> m_seen;    // == m_stamp: met by the current walk back
    unsigned m_stamp = 0;
    bool m_endPair = false;
};

// The open scopes. State of one: whether its graph is built, and whether every node of the
// patch is in the reset state except those the last graph search wrote and those noted.
struct ScopeState {
    KMeshPatch* patch = nullptr;
    NodeGraph graph;
    bool built = false;
    bool usable = false;      // the graph could be built
    bool nodesClean = false;  // see above
    std::vector<KMeshNode*> noted;
};

std::vector<ScopeState*>& Scopes() {
    static std::vector<ScopeState*> scopes;
    return scopes;
}

ScopeState* FindScope(const KMeshPatch* patch) {
    for (ScopeState* s : Scopes())
        if (s->patch == patch) return s;
    return nullptr;
}

// After a search that writes nodes without the graph's bookkeeping.
void MarkNodesWritten(const KMeshPatch* patch) {
    if (ScopeState* s = FindScope(patch)) s->nodesClean = false;
}

// Runs a node search on the scope's graph; false, with nothing changed, when patch has no open
// scope or cannot be held in a graph.
bool GraphSearch(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                 const std::vector<KMeshNode*>* targets = nullptr) {
    ScopeState* scope = FindScope(patch);
    // Outside a scope, building the arrays would cost about as much as the search.
    if (!scope) return false;
    if (!scope->built) {
        scope->built = true;
        scope->usable = scope->graph.Build(patch);
        scope->nodesClean = false;
        scope->noted.clear();
    }
    if (!scope->usable) return false;
    NodeGraph& graph = scope->graph;
    const int s = graph.SlotOf(start);
    const int e = end ? graph.SlotOf(end) : -1;
    if (s < 0 || (end && e < 0)) return false;
    std::vector<int> slots;
    if (targets)
        for (const KMeshNode* t : *targets) {
            const int slot = graph.SlotOf(t);
            if (slot < 0) return false;
            slots.push_back(slot);
        }
    graph.Search(s, e, scope->nodesClean ? &scope->noted : nullptr, targets ? &slots : nullptr);
    scope->noted.clear();
    scope->nodesClean = true;
    return true;
}

}  // namespace

double Distance(const ZolObject* a, const ZolObject* b) {
    if (IsNode(a) && IsNode(b))
        return NodeDistance(static_cast<const KMeshNode*>(a), static_cast<const KMeshNode*>(b));
    double p[3], q[3];
    PositionOf(a, p);
    PositionOf(b, q);
    return Distance3(p, q);
}

NodeSearchScope::NodeSearchScope(KMeshPatch* patch) {
    if (!patch || FindScope(patch)) return;
    auto* state = new ScopeState;
    state->patch = patch;
    Scopes().push_back(state);
    m_patch = patch;
}

NodeSearchScope::~NodeSearchScope() {
    if (!m_patch) return;
    std::vector<ScopeState*>& scopes = Scopes();
    for (size_t i = 0; i < scopes.size(); ++i)
        if (scopes[i]->patch == m_patch) {
            delete scopes[i];
            scopes.erase(scopes.begin() + static_cast<long>(i));
            break;
        }
}

void NoteSearchScratchWritten(KMeshPatch* patch, KMeshNode* node) {
    ScopeState* s = FindScope(patch);
    if (s && node && s->nodesClean) s->noted.push_back(node);
}

void DropSearchGraph(KMeshPatch* patch) {
    if (ScopeState* s = FindScope(patch)) {
        s->built = false;
        s->nodesClean = false;
    }
}

bool Dijkstra_restricted_ShortestPath_1to1(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                           ZolObList& path, double& length) {
    if (!patch || !start || !end) return false;
    if (GraphSearch(patch, start, end))
        return Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, end, start, length);
    MarkNodesWritten(patch);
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

void Dijkstra_restricted_ShortestPath_1toN(KMeshNode* start, KMeshPatch* patch,
                                           const std::vector<KMeshNode*>& targets) {
    if (!patch || !start) return;
    if (GraphSearch(patch, start, nullptr, &targets)) return;
    Dijkstra_restricted_ShortestPath_1toN(start, patch);
}

void Dijkstra_restricted_ShortestPath_1toN(KMeshNode* start, KMeshPatch* patch) {
    if (!patch || !start) return;
    if (GraphSearch(patch, start, nullptr)) return;
    MarkNodesWritten(patch);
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
                    Frontier::SetSinglePred(v->m_predList, u);
                    mv = 1.0;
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
    MarkNodesWritten(patch);
    using Outcome = EdgeNodeWork::Outcome;
    thread_local EdgeNodeWork work;
    work.Begin(patch, start, end, regionA, regionB);
    Outcome outcome = Outcome::Fault;  // start == end: the frontier scheme alone decides
    if (start != end) outcome = work.RunGoalDirected();
    // A fault met in cost order may lie where the frontier scheme never looks (it prunes by the
    // end's distance): that scheme decides.
    if (outcome == Outcome::Tie) {
        work.RestartAfterTie();
        outcome = work.RunFrontier();
    } else if (outcome != Outcome::Done) {
        work.Begin(patch, start, end, regionA, regionB);
        outcome = work.RunFrontier();
    }
    if (outcome == Outcome::Done) return work.Finish(start, end, path, length);
    // Numbers the tables cannot hold, or a fault of the mesh that the frontier scheme reports.
    return Dijkstra_restricted_ShortestPath_EdgeNode_Frontier(patch, start, end, path, length, regionA,
                                                              regionB);
}

bool Dijkstra_restricted_ShortestPath_EdgeNode_Frontier(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                                        ZolObList& path, double& length, int regionA,
                                                        int regionB) {
    if (!patch || !start || !end) return false;
    MarkNodesWritten(patch);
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
