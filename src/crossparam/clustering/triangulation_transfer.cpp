// Closing every face of model 1's network into a triangle, checking it, and building every path
// of model 1 on model 2 in the same cyclic order around each feature point.
#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/common/ring_sector.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace {

// Upper bound on the neighbouring clusters of one cluster on model 2; TransferBaseDomain fails
// once a cluster reports this many or more.
constexpr int kMaxLink = 20;

// Position of the first entry equal to v, or -1 when there is none; callers treat -1 as a code
// missing from a ring.
int IndexOf(const std::vector<int>& values, int v) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == v) return static_cast<int>(i);
    return -1;
}

// Region number of a face, with -1 for no face; on model 2, region p is taken as feature slot p -
// 1 (region 3 is slot 2), and values below 1 are ignored by the caller.
int Cluster(const KMeshFace* f) { return f ? f->m_nRegion : -1; }

}  // namespace

// Copy of the path codes, in ring order, around the feature node in this slot of model m; an empty
// slot gives an empty list, which IndexOf never matches.
std::vector<int> ClusteringCrossParameterization::Codes(int m, int slot) const {
    const KMeshNode* n = m_fpNodes[m][slot];
    return n ? n->m_intList.Values() : std::vector<int>();
}

// Marks as included every ring item around feature point s that lies outside the sector between
// the codes before and after. Each item it marks is recorded in locks, so UnlockSector clears only
// marks set here.
bool ClusteringCrossParameterization::LockSector(int m, int s, int before, int after,
                                                 std::vector<ZolObject*>& locks, bool stopOnNode) {
    locks.clear();
    std::vector<ZolObject*> items = RingItemsOutsideSector(m_fpNodes[m][s], s, before, after);
    for (ZolObject* o : items) {
        if (o->m_nType == KIND_NODE) {
            KMeshNode* r = static_cast<KMeshNode*>(o);
            if (r->m_bIncluded) {
                Print("ERROR: including an included node! fp : %d\n", s + 1);
                if (stopOnNode) {
                    Fail("the sector around feature point %d could not be locked", s + 1);
                    m_suspects.Single({s}, "");
                    // Nothing locked here may outlive the stage.
                    UnlockItems(locks, nullptr);
                    return false;
                }
                // Without stopOnNode the node is skipped and kept out of locks, so the later
                // unlock leaves alone a mark that was set elsewhere.
                continue;
            }
            r->m_bIncluded = 1;
        } else {
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(o);
            if (en->m_bIncluded) {
                // An edge node already included is skipped whatever stopOnNode says, and never
                // makes the lock fail.
                Print("WARNING: including an included edge node! fp : %d\n", s + 1);
                continue;
            }
            en->m_bIncluded = 1;
        }
        locks.push_back(o);
    }
    return true;
}

// Releases the marks recorded by LockSector; s serves only to number the feature point in the
// messages the callback prints.
void ClusteringCrossParameterization::UnlockSector(std::vector<ZolObject*>& locks, int s) {
    UnlockItems(locks, [&](ZolObject* o) {
        if (o->m_nType == KIND_NODE)
            Print("ERROR: un-including an non-included node! fp : %d\n", s + 1);
        else
            Print("ERROR: un-including an non-included edge node! fp : %d\n", s + 1);
    });
}

// Adds paths on model 1 until each pair of consecutive paths around each feature point closes a
// triangle. For point sv with consecutive paths to a and b, the face is closed when, in a's ring,
// the code just before sv's path leads to b and, in b's ring, the code just after sv's path leads
// to a. Otherwise a path from a to b is searched and registered.
bool ClusteringCrossParameterization::Patch_Triangulation() {
    Print("Triangulation\n");
    // Occupied slots sorted by number of paths, most first, so points with more paths are handled
    // earlier in each pass.
    std::vector<int> order;
    for (int j = 0; j < kFeatureSlotNum; ++j)
        if (m_fpNodes[0][j]) order.push_back(j);
    auto links = [&](int slot) { return m_fpNodes[0][slot]->m_intList.count; };
    const int count = static_cast<int>(order.size());
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (links(order[i]) < links(order[j])) std::swap(order[i], order[j]);
    // position is the inverse of order (position[order[i]] == i), kept in step by every swap in
    // bubble.
    int position[kFeatureSlotNum] = {};
    for (int i = 0; i < count; ++i) position[order[i]] = i;
    // After a new path raises a point's count, moves the point ahead of points with fewer paths,
    // but never to index current or earlier, so points already handled in this pass keep their
    // places. Example: with current 0 and counts 5, 3, 3, 4, the last moves to index 1, giving 5,
    // 4, 3, 3.
    auto bubble = [&](int slot, int current) {
        int p = position[slot];
        while (p - 1 > current && links(order[p - 1]) < links(order[p])) {
            std::swap(order[p - 1], order[p]);
            position[order[p]] = p;
            position[order[p - 1]] = p - 1;
            --p;
        }
    };

    // Passes repeat only while some corner got contradictory answers from its two far ends; a side
    // built in one pass may settle it in the next.
    for (int pass = 1;; ++pass) {
        ReportProgress("Triangulating the base domain");
        bool repeat = false, built = false;
        for (int p = 0; p < count; ++p) {
            KeepProgressAlive();
            const int sv = order[p];
            // The ring is copied before the loop, so paths registered at other points while it
            // runs cannot change it.
            const std::vector<int> codes = Codes(0, sv);
            const int n = static_cast<int>(codes.size());
            for (int idx = 0; idx < n; ++idx) {
                const int ms = codes[idx], ms2 = codes[(idx + 1) % n];
                // With a single code, (idx + 1) % n wraps back to idx, so ms equals ms2: a point
                // with one path can bound no face, and the whole triangulation fails.
                if (ms == ms2) {
                    Print("ERROR: some v1 and v2 at fp %d\n", sv + 1);
                    Fail("feature point %d has a single path on model 1", sv + 1);
                    m_suspects.Single({sv}, "");
                    return false;
                }
                const int a = LinkOther(ms), b = LinkOther(ms2);
                // Skips a corner whose two paths lead to the same point, or to a slot outside the
                // table or empty on model 1.
                if (a == b || a >= kFeatureSlotNum || b >= kFeatureSlotNum || !m_fpNodes[0][a] || !m_fpNodes[0][b])
                    continue;
                // LinkCode of sv with each path's number gives the code that a's and b's rings
                // hold for these same two paths.
                const int codeAtA = LinkCode(sv, LinkNumber(ms)), codeAtB = LinkCode(sv, LinkNumber(ms2));
                const std::vector<int> ringA = Codes(0, a), ringB = Codes(0, b);
                const int posA = IndexOf(ringA, codeAtA);
                if (posA < 0) {
                    Print("(Patch_Triangulation)ERROR: Pos1==NULL\n");
                    continue;
                }
                // Wraps cyclically: at posA 0 the previous code is the last one in the ring.
                const int prevA = ringA[(posA - 1 + ringA.size()) % ringA.size()];
                const bool exist1 = LinkOther(prevA) == b;
                const int posB = IndexOf(ringB, codeAtB);
                if (posB < 0) {
                    Print("(Patch_Triangulation)ERROR: Pos1==NULL\n");
                    continue;
                }
                const int nextB = ringB[(posB + 1) % ringB.size()];
                const bool exist = LinkOther(nextB) == a;
                // The two ends disagree on whether side a–b exists; the corner is left for a later
                // pass instead of building a second side.
                if (exist1 != exist) {
                    Print("WARNING: exist1!=exist\n");
                    repeat = true;
                    continue;
                }
                // Both ends agree: the triangle sv, a, b is closed.
                if (exist1) continue;

                // The side is always searched from the lower slot s to t. The sector kept open at
                // s lies between prevA and sv's code when s is a, or between sv's code and nextB
                // when s is b; everything else around s is marked for the search.
                const int s = std::min(a, b), t = std::max(a, b);
                const int pair = PairIndex(s, t);
                std::vector<ZolObject*> locks;
                const bool locked = s == a ? LockSector(0, s, prevA, codeAtA, locks, true)
                                           : LockSector(0, s, codeAtB, nextB, locks, true);
                // With stopOnNode true, only an already included node fails the lock, and that
                // ends the whole triangulation.
                if (!locked) return false;
                PathSlot* slot = m_pathSlots[0][pair];
                bool found = false;
                // A pair whose slot already holds kMaxPaths paths gets no search and counts as not
                // found.
                if (slot->m_nPathNum < PathSlot::kMaxPaths) {
                    ZolObList& cand = slot->m_candidatePaths[slot->m_nPathNum];
                    cand.RemoveAll();
                    found = Dijkstra_restricted_ShortestPath_EdgeNode(m_pPatch[0], m_fpNodes[0][s], m_fpNodes[0][t],
                                                                      cand, m_pathLength[0][pair], -1, -1);
                }
                // Unlocked before the result is looked at, so a failed search leaves no marks
                // behind.
                UnlockSector(locks, s);
                if (!found) {
                    Print("ERROR: cannot construct %d to %d\n", s + 1, t + 1);
                    continue;
                }
                Print("(%d): ", sv + 1);
                RegisterPath(0, pair);
                built = true;
                // Both ends gained a path, so each may have to move ahead of points with fewer
                // paths still waiting in this pass.
                if (position[s] < position[t]) {
                    bubble(s, p);
                    bubble(t, p);
                } else {
                    bubble(t, p);
                    bubble(s, p);
                }
            }
        }
        if (!repeat) break;
        if (!built) {
            // The next pass would meet the same network: the warnings above name the open faces.
            Print("ERROR: triangulation stopped: pass %d added no side\n", pass);
            Fail("the triangulation of model 1 stopped: a pass added no side");
            return false;
        }
    }
    Print("End of Patch Triangulation\n");
    return true;
}

// Applies the closing test of Patch_Triangulation to every corner of model 1 without building
// anything, and also requires the side seen from both far ends to be one path (equal path
// numbers). Each missing side is reported and recorded as a suspect; only a code missing from a
// far end's ring stops the check at once with false.
bool ClusteringCrossParameterization::CheckTriangulation() {
    bool result = true;
    for (int i = 0; i < kFeatureSlotNum; ++i) {
        if (!m_fpNodes[0][i]) continue;
        const std::vector<int> codes = Codes(0, i);
        const int n = static_cast<int>(codes.size());
        for (int c = 0; c < n; ++c) {
            const int ms = codes[c], ms2 = codes[(c + 1) % n];
            const int index = LinkOther(ms), idx = LinkOther(ms2);
            // A far end outside the table gives an empty ring, so the lookup below fails and the
            // check stops.
            const std::vector<int> ringA = index < kFeatureSlotNum ? Codes(0, index) : std::vector<int>();
            const int posA = IndexOf(ringA, LinkCode(i, LinkNumber(ms)));
            if (posA < 0) {
                Print("ERROR: Pos1==NULL\n");
                return false;
            }
            const int ms3 = ringA[(posA - 1 + ringA.size()) % ringA.size()];
            const std::vector<int> ringB = idx < kFeatureSlotNum ? Codes(0, idx) : std::vector<int>();
            const int posB = IndexOf(ringB, LinkCode(i, LinkNumber(ms2)));
            if (posB < 0) {
                Print("ERROR2: Pos1==NULL\n");
                return false;
            }
            const int ms4 = ringB[(posB + 1) % ringB.size()];
            // Example: around i, paths to 4 and 7 are consecutive; 4's ring must hold, just before
            // i's path, a path to 7, and 7's ring, just after i's path, the same numbered path
            // back to 4.
            if (!(LinkNumber(ms3) == LinkNumber(ms4) && LinkOther(ms4) == index && LinkOther(ms3) == idx)) {
                Print("ERROR: %d to %d is needed (fp: %d)\n", index + 1, idx + 1, i + 1);
                Fail("model 1 lacks a path from %d to %d beside feature point %d", index + 1, idx + 1, i + 1);
                m_suspects.Order(index, idx, i);
                result = false;
            }
        }
    }
    Print("checked all patch!\n");
    return result;
}

// For path number k between e and c, locks a sector on model 2 at each end, chosen by
// EnclosingCodes from that end's rings on both models and the path's code. An end missing on
// either model, or with at most one path on model 2, gets no lock.
void ClusteringCrossParameterization::IncludeSector(std::vector<ZolObject*> locks[2], int e, int c, int k) {
    const int ends[2] = {e, c};
    for (int side = 0; side < 2; ++side) {
        // Each side's list is cleared first, so UnincludeSector may release both even when a side
        // was skipped.
        locks[side].clear();
        const int x = ends[side], y = ends[1 - side];
        KMeshNode* xS = m_fpNodes[0][x];
        KMeshNode* xT = m_fpNodes[1][x];
        if (!xS || !xT || xT->m_intList.count <= 1) continue;
        int before = -1, after = -1;
        if (!EnclosingCodes(xS->m_intList.Values(), xT->m_intList.Values(), LinkCode(y, k), before, after)) continue;
        // before equal to after is only reported; the sector is still locked.
        if (before == after) Print("ERROR: before == after at feature pt %d\n", x + 1);
        // With stopOnNode false, a node already included is skipped rather than failing the
        // transfer.
        LockSector(1, x, before, after, locks[side], false);
    }
}

void ClusteringCrossParameterization::UnincludeSector(std::vector<ZolObject*> locks[2], int e, int c) {
    UnlockSector(locks[0], e);
    UnlockSector(locks[1], c);
}

// Builds on model 2 the next path between e and c, as path number o, restricted to regions regionA
// and regionB (-1 for none). When IsConnected, given each feature node's neighbours from its
// codes, reports e and c connected, checkBlocking decides whether the candidate is dropped; a
// dropped candidate still returns true, so false means only a full slot or no path found. Time
// spent in checkBlocking is added to checkMs.
bool ClusteringCrossParameterization::TransferPath(int e, int c, int o, int regionA, int regionB, double& checkMs) {
    const int pair = PairIndex(e, c);
    PathSlot* slot = m_pathSlots[1][pair];
    if (slot->m_nPathNum >= PathSlot::kMaxPaths) return false;
    std::vector<ZolObject*> locks[2];
    IncludeSector(locks, e, c, o);
    ZolObList& cand = slot->m_candidatePaths[slot->m_nPathNum];
    cand.RemoveAll();
    const bool found = Dijkstra_restricted_ShortestPath_EdgeNode(m_pPatch[1], m_fpNodes[1][e], m_fpNodes[1][c], cand,
                                                                 m_pathLength[1][pair], regionA, regionB);
    UnincludeSector(locks, e, c);
    if (!found) return false;
    bool blocking = false;
    const bool connected =
        IsConnected(m_pPatch[1], m_fpNodes[1], m_fpNodes[1][e], m_fpNodes[1][c], [](KMeshNode* p, std::vector<int>& s) {
            for (int code : p->m_intList.Values()) s.push_back(LinkOther(code));
        });
    if (connected) {
        const auto t0 = std::chrono::steady_clock::now();
        blocking = checkBlocking(pair, slot->m_nPathNum);
        checkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    if (blocking) {
        Print("failed non-blocking check\n");
        cand.RemoveAll();
        return true;
    }
    RegisterPath(1, pair);
    return true;
}

// Transfers model 1's paths to model 2 in three rounds: first, for each cluster on model 2, the
// neighbouring clusters joined on model 1 by exactly one path and met exactly once, searched
// within regions c and n; then every remaining pair with one path on model 1 and none on model 2;
// last, pairs with several paths, one at a time. A cancel during the first round returns true at
// once.
bool ClusteringCrossParameterization::TransferBaseDomain() {
    int num_link[kFeatureSlotNum] = {};
    int neighbours[kFeatureSlotNum][kMaxLink] = {};
    unsigned char linked[kFeatureSlotNum][kMaxLink] = {};
    double checkMs = 0.0;
    auto pathsOn = [&](int m, int a, int b) { return m_pathSlots[m][PairIndex(a, b)]->m_nPathNum; };

    for (KMeshEdge* edge : Items<KMeshEdge>(m_pPatch[1]->m_edgeList)) {
        if (!edge->m_pLeftFace || !edge->m_pRightFace) continue;
        const int p = Cluster(edge->m_pLeftFace), q = Cluster(edge->m_pRightFace);
        // Only edges between two different clusters, both numbered from 1, join clusters.
        if (p == q || std::min(p, q) < 1) continue;
        const int c = std::min(p, q) - 1;
        // A cluster whose neighbour count is already nonzero is not handled again.
        if (c >= kFeatureSlotNum || num_link[c] >= 1) continue;
        num_link[c] = GetClusterConnection(edge, c, 1, neighbours[c], nullptr);
        if (num_link[c] >= kMaxLink) {
            Print("(linkCluster)ERROR:num_link>=max_link\n");
            Fail("the cluster of feature point %d on model 2 has too many neighbours", c + 1);
            m_suspects.Single({c}, "");
            return false;
        }
        for (int k = 0; k < num_link[c]; ++k) {
            const int n = neighbours[c][k] - 1;
            // Neighbours below c are not taken here, so a pair is handled once, from its lower
            // slot.
            if (n < c || n >= kFeatureSlotNum || !m_fpNodes[1][n]) {
                linked[c][k] = 1;
                continue;
            }
            if (linked[c][k]) continue;
            const int h = pathsOn(0, c, n);
            if (h == 0) {
                linked[c][k] = 1;
                continue;
            }
            int occurrences = 0;
            for (int o = 0; o < num_link[c]; ++o) occurrences += neighbours[c][o] == n + 1 ? 1 : 0;
            // A pair with several paths on model 1, or whose clusters meet at several places, is
            // left to the later rounds.
            if (h != 1 || occurrences != 1) continue;
            linked[c][k] = 1;
            // The caller sees a cancel when the transfer returns.
            if (!ReportProgress("Transferring the base domain", 0.5 * c / kFeatureSlotNum)) return true;
            if (!TransferPath(c, n, 0, c, n, checkMs)) Print("path %d to %d cannot be constructed!\n", c + 1, n + 1);
        }
    }

    for (int e = 0; e < kFeatureSlotNum &&
                    ReportProgress("Transferring the base domain", 0.5 + 0.25 * e / kFeatureSlotNum);
         ++e)
        for (int i = e + 1; i < kFeatureSlotNum; ++i) {
            if (!m_fpNodes[1][e] || !m_fpNodes[1][i]) continue;
            // Exactly one path on model 1 and none yet on model 2, such as a pair the first round
            // skipped or whose candidate was dropped as blocking; here a failed search is fatal.
            if (pathsOn(0, e, i) != 1 || pathsOn(1, e, i) != 0) continue;
            if (!TransferPath(e, i, 0, -1, -1, checkMs)) {
                Print("path %d to %d cannot be constructed!\n", e + 1, i + 1);
                Fail("the path from %d to %d could not be built on model 2", e + 1, i + 1);
                m_suspects.Pair(e, i, 1);
                return false;
            }
        }

    for (int e = 0; e < kFeatureSlotNum &&
                    ReportProgress("Transferring the base domain", 0.75 + 0.25 * e / kFeatureSlotNum);
         ++e)
        for (int f = e + 1; f < kFeatureSlotNum; ++f) {
            if (!m_fpNodes[1][e] || !m_fpNodes[1][f]) continue;
            const int h = pathsOn(0, e, f);
            if (h <= 1) continue;
            for (int k = 0; k < h; ++k) {
                // The path number is the count already on model 2, so a candidate dropped as
                // blocking leaves the count behind k and is reported. Example: h = 3 builds
                // numbers 0, 1, 2 when none is dropped.
                const int o = pathsOn(1, e, f);
                if (o != k) Print("ERROR: multi!=k\n");
                if (!TransferPath(e, f, o, -1, -1, checkMs)) {
                    Print("path %d to %d cannot be constructed!\n", e + 1, f + 1);
                    Fail("the path from %d to %d could not be built on model 2", e + 1, f + 1);
                    m_suspects.Pair(e, f, 1);
                    return false;
                }
            }
        }
    Print("non_blocking required : %dms\n", static_cast<int>(checkMs));
    return true;
}

// Decides whether candidate k of the pair on model 2 blocks: it floods the faces on one side of
// the candidate and checks whether a feature point enclosed by the flood has, on model 1, a path
// to a feature point the flood did not reach. An invalid k, a path of fewer than two items, or one
// not starting at a node never blocks.
bool ClusteringCrossParameterization::checkBlocking(int pair, int k) {
    KMeshPatch* patch = m_pPatch[1];
    PathSlot* slot = m_pathSlots[1][pair];
    if (k < 0 || k >= PathSlot::kMaxPaths) return false;
    const ZolObList& path = slot->m_candidatePaths[k];
    if (path.GetCount() < 2 || path.GetHead()->m_nType != KIND_NODE) return false;
    // A node counts as a feature point only if its index is in range and that slot on model 2
    // holds this very node.
    auto isFeature = [&](const KMeshNode* n) {
        return n->m_nFeatureIndex >= 0 && n->m_nFeatureIndex < kFeatureSlotNum &&
               m_fpNodes[1][n->m_nFeatureIndex] == n;
    };

    // A barrier of mesh edges along one side of the path, so that the flood stays on the other.
    std::vector<KMeshEdge*> barrier;
    // Feature points reached by stepping around a face lie on the barrier, not beyond it, and are
    // taken out of the flood's findings later.
    std::vector<KMeshNode*> setAside;
    KMeshNode* first = static_cast<KMeshNode*>(path.GetHead());
    KMeshNode* anchor = first;
    // Adds each edge joining the anchor and next to the barrier once; edges already included stay
    // out of barrier, so clearing it later leaves their marks.
    auto moveAnchor = [&](KMeshNode* next) {
        if (next == anchor) return;
        for (KMeshEdge* e : Items<KMeshEdge>(next->m_edgeList))
            if (e->HasNode(anchor) && !e->m_bIncluded) {
                e->m_bIncluded = 1;
                barrier.push_back(e);
            }
        anchor = next;
    };
    for (ZolPosition pos = path.GetHeadPosition()->next; pos; pos = pos->next) {
        ZolObject* o = ZolObList::GetAt(pos);
        if (o->m_nType == KIND_NODE) {
            moveAnchor(static_cast<KMeshNode*>(o));
            continue;
        }
        const auto* ep = static_cast<const BRV_ATTRIB_EDGENODE*>(o);
        // A crossed edge that touches the anchor needs no step.
        if (ep->m_pEdge->HasNode(anchor)) continue;
        KMeshFace* face = nullptr;
        // Otherwise the anchor moves to the node after it in a face holding both the anchor and
        // the crossed edge; GetNode is 1-based, so c % m_nEdgeNum + 1 wraps from the last corner
        // to the first (anchor at corner 3 of a triangle gives corner 1).
        for (KMeshFace* f : {ep->m_pEdge->m_pLeftFace, ep->m_pEdge->m_pRightFace})
            if (!face && f && f->HasNode(anchor)) face = f;
        if (!face) {
            Print("(checkBlocking)ERROR: face not found\n");
            continue;
        }
        KMeshNode* next = nullptr;
        for (int c = 1; c <= face->m_nEdgeNum; ++c)
            if (face->GetNode(c) == anchor) next = face->GetNode(c % face->m_nEdgeNum + 1);
        if (!next) continue;
        if (isFeature(next)) setAside.push_back(next);
        moveAnchor(next);
    }

    // The face on the left of the first step.
    KMeshFace* start = nullptr;
    ZolObject* second = path.GetHeadPosition()->next->data;
    // An edge stored starting at first gives its left face, one stored the other way its right
    // face.
    if (second->m_nType == KIND_NODE) {
        if (KMeshEdge* e = FindEdge(first, static_cast<KMeshNode*>(second)))
            start = e->m_pStartNode == first ? e->m_pLeftFace : e->m_pRightFace;
    } else {
        // When the first step crosses an edge, the face of that edge holding first is taken.
        const KMeshEdge* e = static_cast<const BRV_ATTRIB_EDGENODE*>(second)->m_pEdge;
        for (KMeshFace* f : {e->m_pLeftFace, e->m_pRightFace})
            if (!start && f && f->HasNode(first)) start = f;
    }

    std::unordered_set<KMeshFace*> visited;
    std::vector<KMeshNode*> collected;
    // Without a start face nothing is visited or collected.
    if (start) {
        std::vector<KMeshFace*> stack = {start};
        visited.insert(start);
        while (!stack.empty()) {
            KeepProgressAlive();
            KMeshFace* f = stack.back();
            stack.pop_back();
            for (int c = 1; c <= f->m_nEdgeNum; ++c) {
                KMeshNode* corner = f->GetNode(c);
                if (corner && isFeature(corner) && std::find(collected.begin(), collected.end(), corner) == collected.end())
                    collected.push_back(corner);
            }
            // The flood crosses only edges not marked included, so it stops at the barrier;
            // m_edgeForward picks which face lies across the edge.
            for (int i = 0; i < f->m_nEdgeNum; ++i) {
                KMeshEdge* e = f->m_edges[i];
                if (!e || e->m_bIncluded) continue;
                KMeshFace* g = f->m_edgeForward[i] == 1 ? e->m_pRightFace : e->m_pLeftFace;
                if (g && visited.insert(g).second) stack.push_back(g);
            }
        }
    }
    for (KMeshNode* n : setAside) collected.erase(std::remove(collected.begin(), collected.end(), n), collected.end());
    Print("(checkBlocking)encounted feature points: %d\n", static_cast<int>(collected.size()));
    // The barrier marks are cleared before any of the returns below.
    for (KMeshEdge* e : barrier) e->m_bIncluded = 0;
    (void)patch;

    bool in[kFeatureSlotNum] = {};
    for (KMeshNode* n : collected) in[n->m_nFeatureIndex] = true;
    int processed = 0;
    const int i = pair / kFeatureSlotNum, j = pair % kFeatureSlotNum;
    for (KMeshNode* d : collected) {
        // The path's own ends lie on the region's border, even where the path runs beside another
        // path up to its end and the flood goes all around the end point.
        if (d->m_nFeatureIndex == i || d->m_nFeatureIndex == j) continue;
        // Only feature points whose faces were all visited lie inside the flooded region; one on
        // its rim is not examined.
        bool inside = true;
        for (KMeshFace* f : Items<KMeshFace>(d->m_faceList)) inside = inside && visited.count(f) > 0;
        if (!inside) continue;
        ++processed;
        // A model-1 neighbour of d missing from the region makes the candidate blocking.
        for (int code : Codes(0, d->m_nFeatureIndex)) {
            const int o = LinkOther(code);
            if (o < kFeatureSlotNum && !in[o]) return true;
        }
    }
    // At least one enclosed point, and every neighbour of each one inside the region: not
    // blocking.
    if (processed > 0) return false;

    Print("processed==0\n");
    if (collected.empty()) return false;
    // With no enclosed point, the first collected one decides: if it is an end of the path, the
    // code following the new path's code in its ring on model 1 must lead to a point in the
    // region, or the candidate blocks.
    KMeshNode* d = collected.front();
    const int sd = d->m_nFeatureIndex;
    const int newCode = sd == i ? LinkCode(j, k) : (sd == j ? LinkCode(i, k) : -1);
    const std::vector<int> codes = Codes(0, sd);
    const int at = IndexOf(codes, newCode);
    // Only the new path's code decides; the path bounding the region on its other side may be
    // missing at D (when the new path runs beside another one up to D).
    if (newCode < 0 || at < 0) {
        Print("(checkBlocking)ERROR: before==-1 || after==-1\n");
        return false;
    }
    // Wraps to the first code after the last.
    const int following = LinkOther(codes[(at + 1) % codes.size()]);
    return !(following < kFeatureSlotNum && in[following]);
}
