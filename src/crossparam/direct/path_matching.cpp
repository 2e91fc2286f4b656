// Path matching between the two models: candidate shortest paths of every feature point pair on
// both models, taken shortest summed length first; a pair is rejected when it would close a cycle
// that separates the feature points differently on the two models, and candidates that lose
// their way to a constructed path are re-routed.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "crossparam/direct/direct_cross_parameterization.h"

#include "crossparam/common/ring_sector.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"
#include "paths/restricted_shortest_path.h"

namespace {

constexpr double kFar = 100000000.0;

// The key is the pair's summed length on both models in thousandths, truncated toward zero. For
// example, lengths 1.2345 and 2.5 give 3734, so pairs whose sums differ by less than 0.001 can
// share a key.
int KeyOf(double lengthS, double lengthT) { return static_cast<int>((lengthS + lengthT) * 1000.0); }

KMeshNode* FirstNode(const ZolObList& path) { return static_cast<KMeshNode*>(path.GetHead()); }
KMeshNode* LastNode(const ZolObList& path) { return static_cast<KMeshNode*>(path.GetTail()); }

// Node next to the end node x along a path of nodes (the second or the second-to-last one).
KMeshNode* NextAlong(const ZolObList& path, const KMeshNode* x) {
    // Fewer than two entries give nullptr. Any x that is not the head is treated as the tail, so
    // callers pass one of the two ends.
    if (path.GetCount() < 2) return nullptr;
    if (path.GetHead() == x) return static_cast<KMeshNode*>(path.GetHeadPosition()->next->data);
    return static_cast<KMeshNode*>(path.GetTailPosition()->prev->data);
}

// Copies x's ring in the order GetRingNodes returns, so FindNeighborPaths can step through it
// cyclically by index.
std::vector<KMeshNode*> Ring(const KMeshNode* x) {
    ZolObList ring;
    x->GetRingNodes(ring);
    std::vector<KMeshNode*> nodes;
    nodes.reserve(ring.GetCount());
    for (KMeshNode* r : Items<KMeshNode>(ring)) nodes.push_back(r);
    return nodes;
}

// Counts ring nodes flagged as included, whether they lie on a built path or are temporarily
// locked. CheckCyclicOrder compares orders only at an end with at least two of them.
int CountIncluded(const std::vector<KMeshNode*>& ring) {
    int n = 0;
    for (const KMeshNode* r : ring) n += r->m_bIncluded ? 1 : 0;
    return n;
}

}  // namespace

// Records pair k in the pair list of every node entry of the path and skips edge-node entries.
// MatchPaths later pops these lists to learn which pairs a new path blocks. Calling it twice for
// one path records k twice.
void DirectCrossParameterization::AddPairToNodes(const ZolObList& path, int k) {
    for (ZolObject* o : path)
        if (o->m_nType == KIND_NODE) static_cast<KMeshNode*>(o)->m_intList.AddTail(k);
}

// Counterpart of AddPairToNodes. It is called before a candidate is cleared or re-routed, so that
// no node keeps naming a pair whose candidate no longer passes it.
void DirectCrossParameterization::RemovePairFromNodes(const ZolObList& path, int k) {
    for (ZolObject* o : path)
        if (o->m_nType == KIND_NODE) static_cast<KMeshNode*>(o)->RemoveInt(k);
}

// Keeps at most one heap node per pair. A queued pair is re-keyed in place. Otherwise a node is
// made whose attached object points at m_pairIndex[k], which holds k, so the pop in MatchPaths
// reads the pair back. The int key is stored as a float. Without a heap nothing happens.
void DirectCrossParameterization::QueuePair(int k, int key) {
    if (!m_pHeap) return;
    if (ZolHeapNode* node = m_heapNodes[k]) {
        node->m_key = static_cast<float>(key);
        m_pHeap->AdjustPosition(node);
        return;
    }
    auto* node = new ZolHeapNode;
    m_heapNodes[k] = node;
    m_pairIndex[k] = k;
    node->m_pAttachedObj = &m_pairIndex[k];
    node->m_key = static_cast<float>(key);
    m_pHeap->Insert(node);
}

// Deletes the pair's heap node and nulls its slot; a pair that is not queued is left alone.
// MatchPaths reads a null m_heapNodes[k] as "no longer waiting".
void DirectCrossParameterization::RemovePairFromHeap(int k) {
    ZolHeapNode* node = m_heapNodes[k];
    if (!node) return;
    if (m_pHeap) m_pHeap->Remove(node);
    delete node;
    m_heapNodes[k] = nullptr;
}

// Turns candidate 0 of model m into the built path of pair k. Edge-node entries become real mesh
// nodes through addEdgeNode, and afterwards the candidate and m_paths[0] hold the same node list.
// A missing slot or an empty candidate does nothing.
void DirectCrossParameterization::ConstructPath(int m, int k) {
    PathSlot* slot = m_pathSlots[m][k];
    if (!slot || slot->m_candidatePaths[0].IsEmpty()) return;
    ZolObList& candidate = slot->m_candidatePaths[0];

    ZolObList nodes;
    for (ZolObject* o : candidate) {
        if (o->m_nType == KIND_NODE)
            nodes.AddTail(o);
        else if (o->m_nType == KIND_EDGENODE)
            if (KMeshNode* n = addEdgeNode(m_pPatch[m], static_cast<BRV_ATTRIB_EDGENODE*>(o)))
                nodes.AddTail(n);
    }
    candidate.RemoveAll();
    candidate.AddTail(nodes);
    slot->m_paths[0].AddTail(nodes);
    // The path count stops growing at PathSlot::kMaxPaths.
    if (slot->m_nPathNum < PathSlot::kMaxPaths) ++slot->m_nPathNum;
    if (m_pBody[m]) m_pBody[m]->m_pathSlots[k] = slot;
    // k packs the pair as first slot × kFeatureSlotNum + second slot and is printed 1-based. For
    // example, if kFeatureSlotNum were 10, k = 23 would print 3 to 4.
    Print("model %d: path %d to %d is constructed!\n", m + 1, k / kFeatureSlotNum + 1,
          k % kFeatureSlotNum + 1);

    // Each node is marked as lying on path k. Each edge between consecutive nodes gets -1 unless
    // it already holds 1 or more. FloodFeaturePoints never crosses an edge that is not 0, so from
    // now on the built path walls off the flood.
    KMeshNode* prev = nullptr;
    for (KMeshNode* n : Items<KMeshNode>(slot->m_paths[0])) {
        n->m_bIncluded = 1;
        n->m_nPathIndex = k;
        if (prev)
            if (KMeshEdge* e = FindEdge(n, prev))
                if (e->m_bIncluded < 1) e->m_bIncluded = -1;
        prev = n;
    }
}

// Asks the shared ::IsConnected about model S only. Its neighbour callback derives adjacency from
// built paths, and MatchPaths uses the answer to tell whether pair a–b would close a cycle.
bool DirectCrossParameterization::IsConnected(KMeshNode* a, KMeshNode* b) {
    // Neighbours: the other ends of the paths that pass p's ring nodes.
    return ::IsConnected(m_pPatch[0], m_fpNodes[0], a, b, [](KMeshNode* p, std::vector<int>& slots) {
        const int own = p->m_nFeatureIndex;
        for (KMeshNode* r : Ring(p)) {
            // A path index encodes both ends as first × kFeatureSlotNum + second. The end that
            // differs from p's own feature index is pushed once per ring node on that path, so a
            // neighbour can appear several times.
            const int q = r->m_nPathIndex;
            if (q == -1) continue;
            slots.push_back(q / kFeatureSlotNum == own ? q % kFeatureSlotNum : q / kFeatureSlotNum);
        }
    });
}

// Floods breadth-first over faces from start, crossing only edges whose m_bIncluded is 0, and
// gathers each feature point of a reached face once. Every face's m_nRegion is reset to 0 and then
// set to 1 as the visited mark, so earlier region values are lost. On T (m == 1) the flood needs
// S's result, so S must be flooded first.
void DirectCrossParameterization::FloodFeaturePoints(int m, KMeshFace* start) {
    Print("performing flooding\n");
    std::vector<KMeshNode*>& result = m_floodResult[m];
    result.clear();
    for (KMeshFace* f : Items<KMeshFace>(m_pPatch[m]->m_faceList)) f->m_nRegion = 0;
    if (!start) return;
    // Slots found on S, for the early stop on T.
    bool onS[kFeatureSlotNum] = {};
    if (m == 1)
        for (KMeshNode* n : m_floodResult[0])
            if (n->m_nFeatureIndex >= 0 && n->m_nFeatureIndex < kFeatureSlotNum)
                onS[n->m_nFeatureIndex] = true;

    std::vector<KMeshFace*> layer = {start};
    start->m_nRegion = 1;
    while (!layer.empty()) {
        std::vector<KMeshFace*> next;
        for (KMeshFace* f : layer) {
            for (int i = 1; i <= f->m_nEdgeNum; ++i) {
                KMeshNode* c = f->GetNode(i);
                if (!c || c->m_nFeatureIndex == -1) continue;
                bool known = false;
                // The duplicate test is a linear scan of the result, so the cost grows with the
                // square of the points found.
                for (KMeshNode* r : result) known = known || r == c;
                if (known) continue;
                result.push_back(c);
                // On T, the first feature point that S's flood did not reach empties the result
                // and ends the flood. An empty T result then differs in size from any non-empty S
                // result.
                if (m == 1 && (c->m_nFeatureIndex < 0 || c->m_nFeatureIndex >= kFeatureSlotNum ||
                               !onS[c->m_nFeatureIndex])) {
                    result.clear();
                    return;
                }
            }
            for (int i = 1; i <= f->m_nEdgeNum; ++i) {
                KMeshEdge* e = f->GetEdge(i);
                if (!e || e->m_bIncluded != 0) continue;
                KMeshFace* other = f->IsEdgeForward(i) ? e->m_pRightFace : e->m_pLeftFace;
                if (other && other->m_nRegion != 1) {
                    other->m_nRegion = 1;
                    next.push_back(other);
                }
            }
        }
        layer.swap(next);
    }
}

// Returns true when the cycle closed by pair k splits the feature points differently on S and T.
// If either candidate has fewer than two entries, it returns false and the pair is accepted.
bool DirectCrossParameterization::CheckFloodConsistency(int k) {
    const ZolObList* cand[2] = {&m_pathSlots[0][k]->m_candidatePaths[0],
                                &m_pathSlots[1][k]->m_candidatePaths[0]};
    if (cand[0]->GetCount() < 2 || cand[1]->GetCount() < 2) return false;

    // The candidate closes the cycle while the flood runs.
    std::vector<KMeshEdge*> marked;
    // Only edges between consecutive node entries are set to 1 and remembered. Edges already
    // nonzero, such as the -1 of built paths, are reported and left out, so the reset below
    // restores only what this call set.
    for (int m = 0; m < 2; ++m) {
        KMeshNode* prev = nullptr;
        for (ZolObject* o : *cand[m]) {
            if (o->m_nType != KIND_NODE) continue;
            KMeshNode* n = static_cast<KMeshNode*>(o);
            if (prev)
                if (KMeshEdge* e = FindEdge(n, prev)) {
                    if (e->m_bIncluded) {
                        Print("ERROR: include a included edge!\n");
                    } else {
                        e->m_bIncluded = 1;
                        marked.push_back(e);
                    }
                }
            prev = n;
        }
    }
    // Each flood starts on the face on one fixed side of the candidate's first edge: left when
    // that edge starts at the first node, else right. Both models thus flood the same side
    // relative to the path's direction. Model 0 runs first because T's flood reads S's result.
    for (int m = 0; m < 2; ++m) {
        KMeshNode* first = FirstNode(*cand[m]);
        KMeshNode* second = static_cast<KMeshNode*>(cand[m]->GetHeadPosition()->next->data);
        KMeshEdge* e = FindEdge(first, second);
        KMeshFace* start = nullptr;
        if (e) start = e->m_pStartNode == first ? e->m_pLeftFace : e->m_pRightFace;
        FloodFeaturePoints(m, start);
    }
    for (KMeshEdge* e : marked) e->m_bIncluded = 0;
    // Only sizes are compared. T's result is either empty or a subset of S's, so equal non-empty
    // sizes mean equal sets.
    return m_floodResult[0].size() != m_floodResult[1].size();
}

// Finds, in x's ring, the built paths on either side of the candidate's step to next. after is the
// path of the first included node met going forward from next. before is that of the first
// included node met going backward, other than that one. Both stay -1 when next is not in the ring
// or no ring node is included. before stays -1 when only one ring node is included.
void DirectCrossParameterization::FindNeighborPaths(KMeshNode* x, KMeshNode* next, int& before, int& after) {
    before = after = -1;
    const std::vector<KMeshNode*> ring = Ring(x);
    const int n = static_cast<int>(ring.size());
    int at = -1;
    for (int i = 0; i < n && at < 0; ++i)
        if (ring[i] == next) at = i;
    if (at < 0) return;
    int afterPos = -1;
    for (int s = 1; s < n && afterPos < 0; ++s)
        if (ring[(at + s) % n]->m_bIncluded) afterPos = (at + s) % n;
    if (afterPos < 0) return;
    after = ring[afterPos]->m_nPathIndex;
    // Walking back from the candidate: the first included ring node other than the one after it.
    for (int s = 1; s < n; ++s) {
        const int i = (at - s + n) % n;
        if (ring[i]->m_bIncluded && i != afterPos) {
            before = ring[i]->m_nPathIndex;
            break;
        }
    }
}

// Checks that candidate k leaves each end between the same two built paths on S as on T. v is the
// T end where a path was just built, and the T candidate's first node is paired with S's first
// node. An end is checked only if its T ring holds at least two included nodes. On disagreement
// only S is re-routed.
void DirectCrossParameterization::CheckCyclicOrder(int k, KMeshNode* v) {
    PathSlot* slotS = m_pathSlots[0][k];
    PathSlot* slotT = m_pathSlots[1][k];
    ZolObList& candS = slotS->m_candidatePaths[0];
    ZolObList& candT = slotT->m_candidatePaths[0];
    if (candS.GetCount() < 2 || candT.GetCount() < 2) return;
    const bool vFirst = FirstNode(candT) == v;
    if (!vFirst && LastNode(candT) != v) return;
    KMeshNode* vT2 = vFirst ? LastNode(candT) : FirstNode(candT);
    KMeshNode* vS = vFirst ? FirstNode(candS) : LastNode(candS);
    KMeshNode* vS2 = vFirst ? LastNode(candS) : FirstNode(candS);

    struct End {
        KMeshNode* t;
        KMeshNode* s;
        bool far;
        int before, after;
    };
    std::vector<End> checked;
    if (CountIncluded(Ring(vT2)) >= 2) checked.push_back({vT2, vS2, true, -1, -1});
    if (CountIncluded(Ring(v)) >= 2) checked.push_back({v, vS, false, -1, -1});
    bool disagree = false;
    for (End& end : checked) {
        int sb, sa;
        FindNeighborPaths(end.t, NextAlong(candT, end.t), end.before, end.after);
        FindNeighborPaths(end.s, NextAlong(candS, end.s), sb, sa);
        if (sb != end.before || sa != end.after) disagree = true;
    }
    if (!disagree) return;

    // Lock the free S ring nodes outside the T sector, then re-route the S candidate.
    std::vector<std::pair<KMeshNode*, bool>> collected;  // node, found at the far end
    for (const End& end : checked) {
        const std::vector<KMeshNode*> ring = Ring(end.s);
        // Outside the sector before the first boundary met when that boundary is P_before.
        bool on = false;
        for (KMeshNode* r : ring)
            if (r->m_bIncluded && (r->m_nPathIndex == end.before || r->m_nPathIndex == end.after)) {
                on = r->m_nPathIndex == end.before;
                break;
            }
        for (KMeshNode* r : ring) {
            if (r->m_bIncluded) {
                if (r->m_nPathIndex == end.before)
                    on = false;
                else if (r->m_nPathIndex == end.after)
                    on = true;
            } else if (on) {
                collected.push_back({r, end.far});
            }
        }
    }
    std::vector<KMeshNode*> locked;
    for (const auto& [r, far] : collected) {
        // Only free nodes were collected, so a node included here was locked a moment ago from
        // another entry, such as the other end's ring. It is reported and skipped, so each lock is
        // undone exactly once.
        if (r->m_bIncluded) {
            Print(far ? "ERROR : temperatly locking with included node of other node\n"
                      : "ERROR : temperatly locking with included node of self node\n");
            continue;
        }
        r->m_bIncluded = 1;
        locked.push_back(r);
    }

    // The new S search runs between the old candidate's ends while the locked nodes count as
    // included.
    RemovePairFromNodes(candS, k);
    KMeshNode* from = FirstNode(candS);
    KMeshNode* to = LastNode(candS);
    candS.RemoveAll();
    m_pathLength[0][k] = 0.0;
    double length = 0.0;
    // On success the pair is re-keyed with the new S length. On failure it leaves the heap and
    // both node lists and stays unconstructed.
    if (Dijkstra_restricted_ShortestPath_1to1(m_pPatch[0], from, to, candS, length)) {
        m_pathLength[0][k] = length;
        AddPairToNodes(candS, k);
        QueuePair(k, KeyOf(m_pathLength[0][k], m_pathLength[1][k]));
    } else {
        RemovePairFromHeap(k);
        RemovePairFromNodes(candS, k);
        RemovePairFromNodes(candT, k);
    }
    // The locks are lifted whatever the search returned.
    for (KMeshNode* r : locked) r->m_bIncluded = 0;
}

// Re-routes only the models flagged in blocked, between the candidate's current ends; an unflagged
// model counts as found. When both have a path, the pair is queued again under its new summed key
// and its end order is checked at T's first node. Otherwise it is dropped from the heap and from
// the node lists.
void DirectCrossParameterization::RecomputeBlockedPair(int k, const bool blocked[2]) {
    bool found[2] = {true, true};
    for (int m = 0; m < 2; ++m) {
        if (!blocked[m]) continue;
        ZolObList& cand = m_pathSlots[m][k]->m_candidatePaths[0];
        KMeshNode* from = FirstNode(cand);
        KMeshNode* to = LastNode(cand);
        RemovePairFromNodes(cand, k);
        cand.RemoveAll();
        m_pathLength[m][k] = 0.0;
        double length = 0.0;
        found[m] = from && to && Dijkstra_restricted_ShortestPath_1to1(m_pPatch[m], from, to, cand, length);
        if (found[m]) {
            m_pathLength[m][k] = length;
            AddPairToNodes(cand, k);
        }
    }
    ZolObList& candS = m_pathSlots[0][k]->m_candidatePaths[0];
    ZolObList& candT = m_pathSlots[1][k]->m_candidatePaths[0];
    if (found[0] && found[1]) {
        QueuePair(k, KeyOf(m_pathLength[0][k], m_pathLength[1][k]));
        CheckCyclicOrder(k, FirstNode(candT));
    } else {
        RemovePairFromHeap(k);
        RemovePairFromNodes(candS, k);
        RemovePairFromNodes(candT, k);
    }
}

void DirectCrossParameterization::MatchPaths() {
    // Nothing below moves a node or changes an edge list except the refinement of ConstructPath,
    // and only IsConnected writes node scratch besides the searches: the searches may keep their
    // compact graphs for the whole stage.
    NodeSearchScope scopeS(m_pPatch[0]), scopeT(m_pPatch[1]);
    // Candidates: one unconstrained single-source search per first slot, then a backtrack per pair.
    for (int m = 0; m < 2; ++m) {
        for (int i = 0; i < kFeatureSlotNum; ++i) {
            // The candidate phase fills progress from 0 to 0.2. For example, on T (m = 1) at i = 0
            // it reports 0.1.
            if (!ReportProgress("Matching paths", (m * kFeatureSlotNum + i) * 0.2 / (2 * kFeatureSlotNum)))
                return;
            if (!Filled(m, i)) continue;
            bool searched = false;
            for (int j = i + 1; j < kFeatureSlotNum; ++j) {
                if (!Filled(m, j)) continue;
                const int k = PairIndex(i, j);
                ZolObList& cand = m_pathSlots[m][k]->m_candidatePaths[0];
                cand.RemoveAll();
                m_pathLength[m][k] = 0.0;
                if (!searched) {
                    // Only the paths to the later feature points are taken from this search.
                    std::vector<KMeshNode*> later;
                    for (int t = j; t < kFeatureSlotNum; ++t)
                        if (Filled(m, t)) later.push_back(m_fpNodes[m][t]);
                    // The backtracks below read the result this search leaves for every j of this
                    // i.
                    Dijkstra_restricted_ShortestPath_1toN(m_fpNodes[m][i], m_pPatch[m], later);
                    searched = true;
                }
                double length = 0.0;
                if (!Dijkstra_restricted_ShortestPath_1toN_Backtrack(cand, m_fpNodes[m][j], m_fpNodes[m][i],
                                                                     length)) {
                    Print("Cannot find shortest Path with no constriants?\n");
                    // A failed backtrack ends the pairs of i on this model. The later ones keep
                    // empty candidates and are skipped when the heap is filled.
                    break;
                }
                m_pathLength[m][k] = length;
                if (length < 0) Print("ERROR: weight < 0 at edge %d to %d!\n", i + 1, j + 1);
                AddPairToNodes(cand, k);
            }
        }
    }
    Print("computed all the shortest paths in S and T\n");

    // The heap is rebuilt from scratch. m_heapNodes is cleared first because QueuePair re-keys any
    // pair whose slot is still set.
    delete m_pHeap;
    for (ZolHeapNode*& n : m_heapNodes) {
        delete n;
        n = nullptr;
    }
    m_pHeap = new ZolHeap(m_nPairNum, true);
    for (int i = 0; i < kFeatureSlotNum; ++i)
        for (int j = i + 1; j < kFeatureSlotNum; ++j) {
            const int k = PairIndex(i, j);
            // Only pairs whose four feature points are filled and whose two candidates are
            // non-empty enter the heap.
            if (!Filled(0, i) || !Filled(0, j) || !Filled(1, i) || !Filled(1, j)) continue;
            if (m_pathSlots[0][k]->m_candidatePaths[0].IsEmpty() ||
                m_pathSlots[1][k]->m_candidatePaths[0].IsEmpty())
                continue;
            QueuePair(k, KeyOf(m_pathLength[0][k], m_pathLength[1][k]));
        }
    Print("All matching paths are added into ST\n");

    // A candidate that a new path blocks is re-routed only when it reaches the top of the heap:
    // obstacles only grow, so its old length stays a lower bound of its new one and its key a
    // lower bound of its new key. Most blocked candidates are blocked again, or their pair is
    // joined by other paths, before they come up; re-routing each at once cost a search apiece.
    std::vector<unsigned char> stale[2] = {std::vector<unsigned char>(kPairNum),
                                           std::vector<unsigned char>(kPairNum)};
    // Progress runs from about 0.2 to 1 as the heap drains. For example, with 99 pairs queued,
    // queued is 100 and the first pop reports 1 − 0.8 × 99 / 100 = 0.208.
    const double queued = m_pHeap->GetSize() + 1.0;
    while (!m_pHeap->IsEmpty()) {
        if (!ReportProgress("Matching paths", 1.0 - 0.8 * m_pHeap->GetSize() / queued)) return;
        ZolHeapNode* top = m_pHeap->RemoveTop();
        // The pair index comes back through m_pairIndex. The slot is nulled so a later QueuePair
        // makes a fresh node.
        const int k = *static_cast<int*>(top->m_pAttachedObj);
        delete top;
        m_heapNodes[k] = nullptr;
        // A stale pair is re-routed and queued again instead of being built this round.
        if (stale[0][k] || stale[1][k]) {
            const bool blocked[2] = {stale[0][k] != 0, stale[1][k] != 0};
            stale[0][k] = stale[1][k] = 0;
            RecomputeBlockedPair(k, blocked);
            continue;
        }
        const int from = k / kFeatureSlotNum, to = k % kFeatureSlotNum;
        if (from * kFeatureSlotNum + to != k) Print("ERROR: from*num_pt+to != index\n");

        ZolObList& candS = m_pathSlots[0][k]->m_candidatePaths[0];
        ZolObList& candT = m_pathSlots[1][k]->m_candidatePaths[0];
        // A pair is rejected only when it closes a cycle on S and the floods disagree. It is then
        // dropped from the node lists and never built.
        if (IsConnected(m_fpNodes[0][from], m_fpNodes[0][to]) && CheckFloodConsistency(k)) {
            RemovePairFromNodes(candS, k);
            RemovePairFromNodes(candT, k);
            continue;
        }

        if (candS.IsEmpty() || candT.IsEmpty()) Print("ERROR : constructing a NULL path\n");
        m_bConstructed[k] = 1;
        ConstructPath(0, k);
        ConstructPath(1, k);
        Print("path index %d to %d is constructed!\n", from + 1, to + 1);

        // Interior nodes of the new path give up every pair recorded on them. Each such pair that
        // is still queued and unbuilt is flagged stale on this model, and PopFrontInt returning -1
        // ends the loop. Feature ends drop only k, since other pairs may still end there.
        for (int m = 0; m < 2; ++m) {
            ZolObList& cand = m_pathSlots[m][k]->m_candidatePaths[0];
            for (KMeshNode* n : Items<KMeshNode>(cand)) {
                n->m_bIncluded = 1;
                n->m_nPathIndex = k;
                if (n->m_nFeatureIndex == -1) {
                    for (int p = n->PopFrontInt(); p != -1; p = n->PopFrontInt())
                        if (p != k && p >= 0 && p < kPairNum && m_heapNodes[p] && !m_bConstructed[p])
                            stale[m][p] = 1;
                } else {
                    n->RemoveInt(k);
                }
            }
        }

        // Candidates that end at the new path's feature points must leave them in the same order.
        const ZolObList& pathT = m_pathSlots[1][k]->m_paths[0];
        // Only T's ends are checked, and only once at least two ring nodes lie on paths. Stale
        // pairs are skipped; they get the same check after re-routing.
        for (KMeshNode* end : {FirstNode(pathT), LastNode(pathT)}) {
            if (!end) continue;
            int withPath = 0;
            for (KMeshNode* r : Ring(end)) withPath += r->m_nPathIndex != -1 ? 1 : 0;
            if (withPath < 2) continue;
            for (int p : end->m_intList.Values()) {
                if (p < 0 || p >= kPairNum || !m_heapNodes[p] || m_bConstructed[p]) continue;
                if (stale[0][p] || stale[1][p]) continue;  // checked when it is re-routed
                const ZolObList& candP = m_pathSlots[1][p]->m_candidatePaths[0];
                if (candP.GetHead() == end || candP.GetTail() == end) CheckCyclicOrder(p, end);
            }
        }
    }
}
