// Linking the feature points of touching clusters of model 1 by shortest paths inside their two
// clusters (one path per stretch of common boundary), and joining the components of the network.
#include <algorithm>
#include <limits>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/common/ring_sector.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace {

// Capacity of each cluster's stretch lists in ClusterTable; a stretch count at or above it means
// overflow, and linkCluster fails on it.
constexpr int kMaxLink = 20;
// Returned by GetClusterConnection when the border walk fails; being above kMaxLink, it also trips
// linkCluster's too-many check.
constexpr int kLooped = 30;

// Faces carry 1-based cluster ids (slot c is cluster c + 1); a missing face reads as -1.
int Cluster(const KMeshFace* f) { return f ? f->m_nRegion : -1; }

// An edge between two faces of different clusters, one of them cluster C.
bool OnBoundaryOf(const KMeshEdge* e, int C) {
    // Border edges with a face missing never count as cluster boundary.
    if (!e->m_pLeftFace || !e->m_pRightFace) return false;
    const int l = Cluster(e->m_pLeftFace), r = Cluster(e->m_pRightFace);
    return l != r && (l == C || r == C);
}

// Assumes e borders C: returns the cluster on whichever side is not C.
int OtherCluster(const KMeshEdge* e, int C) {
    return Cluster(e->m_pLeftFace) == C ? Cluster(e->m_pRightFace) : Cluster(e->m_pLeftFace);
}

// Per feature slot: num_link counts the stretches of common boundary in walk order; neighbours
// holds each stretch's cluster id, raised by kLinkCodeStep times a path number once linked in the
// second pass; linked marks stretches that have a path or need none; starts holds the node where
// each stretch begins.
struct ClusterTable {
    int num_link[kFeatureSlotNum] = {};
    int neighbours[kFeatureSlotNum][kMaxLink] = {};
    unsigned char linked[kFeatureSlotNum][kMaxLink] = {};
    KMeshNode* starts[kFeatureSlotNum][kMaxLink] = {};
};

}  // namespace

// Walks once round the border of cluster c + 1 on model m from edge e0 and records a stretch each
// time the cluster across changes. Only the first kMaxLink stretches are stored, so callers must
// treat a count of kMaxLink or more as overflow.
int ClusteringCrossParameterization::GetClusterConnection(KMeshEdge* e0, int c, int m, int* neighbours,
                                                          KMeshNode** starts) {
    const int C = c + 1;
    KMeshNode* start;
    KMeshNode* next;
    // Orients the walk so cluster C lies to the left of start -> next; linkCluster's second pass
    // walks stretches with the same handedness.
    if (Cluster(e0->m_pLeftFace) == C) {
        neighbours[0] = Cluster(e0->m_pRightFace);
        start = e0->m_pStartNode;
        next = e0->m_pEndNode;
    } else {
        neighbours[0] = Cluster(e0->m_pLeftFace);
        start = e0->m_pEndNode;
        next = e0->m_pStartNode;
    }
    if (starts) starts[0] = start;
    // An edge whose ends coincide gives one stretch and no walk.
    if (start == next) return 1;
    int count = 1;
    // The patch's edge count bounds the steps, so a border that never returns to start ends in the
    // error branch instead of looping forever.
    const int limit = m_pPatch[m]->GetEdgeCount();
    KMeshNode* prev = start;
    KMeshNode* cur = next;
    int steps = 0;
    while (cur != start) {
        KMeshEdge* step = nullptr;
        // The first boundary edge at cur that does not lead back to prev is taken.
        for (KMeshEdge* e : Items<KMeshEdge>(cur->m_edgeList))
            if (OnBoundaryOf(e, C) && !e->HasNode(prev)) {
                step = e;
                break;
            }
        if (!step || ++steps > limit) {
            Print("(GetClusterConnection)ERROR: looped in model %d of fp: %d\n", m + 1, c + 1);
            Fail("the border of the cluster of feature point %d on model %d could not be walked round", c + 1, m + 1);
            m_suspects.Single({c}, "");
            return kLooped;
        }
        const int n = OtherCluster(step, C);
        if (n != neighbours[count - 1]) {
            if (count >= kLooped) {
                Print("(GetClusterConnection)ERROR: looped in model %d of fp: %d\n", m + 1, c + 1);
                return kLooped;
            }
            // Stretches past kMaxLink are counted but not stored.
            if (count < kMaxLink) {
                neighbours[count] = n;
                if (starts) starts[count] = cur;
            }
            ++count;
        }
        prev = cur;
        cur = step->GetOtherNode(cur);
    }
    if (count >= kMaxLink) return count;
    // The walk starts inside a stretch, so a last stretch with the first one's neighbour is that
    // stretch cut in two: neighbours 3, 5, 3 become 3, 5, the first stretch starting where the
    // third began.
    if (count >= 2 && neighbours[count - 1] == neighbours[0]) {
        if (starts) starts[0] = starts[count - 1];
        --count;
    }
    return count;
}

bool ClusteringCrossParameterization::linkCluster() {
    ClusterTable table;
    KMeshPatch* patch = m_pPatch[0];
    // Each slot's entry is filled once, from the first edge on which it is the lower-numbered
    // cluster; edges touching a face of cluster below 1 are skipped.
    for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
        if (!e->m_pLeftFace || !e->m_pRightFace) continue;
        const int p = Cluster(e->m_pLeftFace), q = Cluster(e->m_pRightFace);
        if (p == q || std::min(p, q) < 1) continue;
        const int c = std::min(p, q) - 1;
        if (c >= kFeatureSlotNum || table.num_link[c] >= 1) continue;
        table.num_link[c] = GetClusterConnection(e, c, 0, table.neighbours[c], table.starts[c]);
        // Also catches kLooped, which is above kMaxLink.
        if (table.num_link[c] >= kMaxLink) {
            Print("(linkCluster)ERROR:num_link>=max_link\n");
            Fail("the cluster of feature point %d on model 1 has too many neighbours", c + 1);
            m_suspects.Single({c}, "");
            return false;
        }
    }

    // Writes the path and its length into the pair's next free candidate (index m_nPathNum, which
    // build does not advance) and m_pathLength; returns false when the slot holds kMaxPaths paths,
    // else what the search returns.
    auto build = [&](int i, int n, int regionA, int regionB) {
        const int pair = PairIndex(i, n);
        PathSlot* slot = m_pathSlots[0][pair];
        if (slot->m_nPathNum >= PathSlot::kMaxPaths) return false;
        ZolObList& cand = slot->m_candidatePaths[slot->m_nPathNum];
        cand.RemoveAll();
        return Dijkstra_restricted_ShortestPath_EdgeNode(patch, m_fpNodes[0][i], m_fpNodes[0][n], cand,
                                                         m_pathLength[0][pair], regionA, regionB);
    };
    // Used in the second pass, where entries of linked stretches may carry added kLinkCodeStep
    // multiples.
    auto neighbourSlot = [](int entry) { return LinkOther(entry) - 1; };

    // Single contacts: one path per pair, built from the lower slot.
    for (int i = 0; i < kFeatureSlotNum && ReportProgress("Linking clusters", 0.5 * i / kFeatureSlotNum); ++i)
        for (int k = 0; k < table.num_link[i]; ++k) {
            // The pair is built from the lower slot; on the higher slot's side the stretch is only
            // marked linked so it can anchor the second pass. The loop stops early once
            // ReportProgress returns false.
            const int n = table.neighbours[i][k] - 1;
            if (n < i) {
                table.linked[i][k] = 1;
                continue;
            }
            if (table.linked[i][k]) continue;
            bool multiple = false;
            for (int o = 0; o < table.num_link[i]; ++o) multiple = multiple || (o != k && table.neighbours[i][o] == n + 1);
            // A neighbour met on several stretches is left to the second pass.
            if (multiple) continue;
            table.linked[i][k] = 1;
            // A neighbour without a feature point still counts as linked, though no path is built.
            if (n >= kFeatureSlotNum || !m_fpNodes[0][n]) continue;
            if (build(i, n, i, n))
                RegisterPath(0, PairIndex(i, n));
            else
                Print("path %d to %d cannot be constructed!\n", i + 1, n + 1);
        }

    // Multiple contacts: a path through each stretch, kept between the paths already built on
    // either side of it and away from the pair's other stretches.
    for (bool again = true; again;) {
        ReportProgress("Linking clusters", 0.75);
        // Passes repeat while some stretch lacks a linked stretch on one side; a repeated pass
        // must link at least one more stretch or the run fails, so the loop ends.
        again = false;
        bool progress = false;
        int stuck = -1;
        for (int i = 0; i < kFeatureSlotNum; ++i) {
            const int count = table.num_link[i];
            for (int k = 0; k < count; ++k) {
                if (table.linked[i][k]) continue;
                const int n = neighbourSlot(table.neighbours[i][k]);
                int before = -1, after = -1;
                // Nearest linked stretches backward and forward round the cyclic list; for count 4
                // and k 0, before tries 3, 2, 1 and after tries 1, 2, 3. With one stretch neither
                // search runs.
                for (int s = 1; s < count && before < 0; ++s)
                    if (table.linked[i][(k - s + count) % count]) before = (k - s + count) % count;
                for (int s = 1; s < count && after < 0; ++s)
                    if (table.linked[i][(k + s) % count]) after = (k + s) % count;
                if (before < 0 || after < 0) {
                    Print("ERROR: not enough feature points around %d\n", i + 1);
                    again = true;
                    if (stuck < 0) stuck = i;
                    // Only this cluster's remaining stretches wait for a later pass; stuck keeps
                    // the first such cluster for the message.
                    break;
                }
                const int P = table.neighbours[i][before] - 1, N = table.neighbours[i][after] - 1;
                // A stretch between two paths to the same cluster stays unlinked without asking
                // for another pass.
                if (P == N) continue;
                if (n < 0 || n >= kFeatureSlotNum || !m_fpNodes[0][n]) continue;
                KMeshNode* x = m_fpNodes[0][i];
                std::vector<ZolObject*> blocked = RingItemsOutsideSector(x, i, P, N);
                // The pair's other stretches stay free for their own paths.
                for (int o = 0; o < count; ++o) {
                    // Walks stretch o from its start, taking the boundary edge with cluster i + 1
                    // on its left, blocking its nodes and edge nodes until the cluster across is
                    // no longer n + 1, the start comes round again or the edge count of steps is
                    // used.
                    if (o == k || table.neighbours[i][o] != n + 1 || !table.starts[i][o]) continue;
                    KMeshNode* prev = nullptr;
                    KMeshNode* cur = table.starts[i][o];
                    blocked.push_back(cur);
                    for (int guard = 0; guard < patch->GetEdgeCount(); ++guard) {
                        KMeshEdge* step = nullptr;
                        KMeshFace* across = nullptr;
                        for (KMeshEdge* e : Items<KMeshEdge>(cur->m_edgeList)) {
                            if (prev && e->HasNode(prev)) continue;
                            if (!e->m_pLeftFace || !e->m_pRightFace) continue;
                            if (Cluster(e->m_pLeftFace) == Cluster(e->m_pRightFace)) continue;
                            const bool fromStart = e->m_pStartNode == cur;
                            KMeshFace* left = fromStart ? e->m_pLeftFace : e->m_pRightFace;
                            if (Cluster(left) != i + 1) continue;
                            step = e;
                            across = fromStart ? e->m_pRightFace : e->m_pLeftFace;
                            break;
                        }
                        if (!step || Cluster(across) != n + 1) break;
                        for (ZolObject* en : step->m_edgeNodeList) blocked.push_back(en);
                        prev = cur;
                        cur = step->GetOtherNode(cur);
                        if (cur == table.starts[i][o]) break;
                        blocked.push_back(cur);
                    }
                }
                // Duplicates are removed so each item is locked and unlocked once.
                std::sort(blocked.begin(), blocked.end());
                blocked.erase(std::unique(blocked.begin(), blocked.end()), blocked.end());
                LockItems(blocked, nullptr);
                const int pair = PairIndex(std::min(i, n), std::max(i, n));
                // Path number the new path takes in the pair's slot, read before build and folded
                // into the stretch's entry on success.
                const int number = m_pathSlots[0][pair]->m_nPathNum;
                // The search always runs from the lower slot, so paths in a pair's slot run from
                // lower to higher feature point.
                const bool found = i < n ? build(i, n, i, n) : build(n, i, n, i);
                UnlockItems(blocked, nullptr);
                if (found) {
                    table.linked[i][k] = 1;
                    table.neighbours[i][k] += kLinkCodeStep * number;
                    RegisterPath(0, pair);
                    progress = true;
                } else {
                    Print("path %d to %d cannot be constructed!\n", i + 1, n + 1);
                }
            }
        }
        // A pass that set again but linked nothing would be repeated unchanged.
        if (again && !progress) {
            // Another pass would meet the same clusters in the same state.
            Print("ERROR: linking stopped: a pass linked nothing new around feature point %d\n", stuck + 1);
            Fail("feature point %d has no path to start its other paths from", stuck + 1);
            m_suspects.Single({stuck}, "");
            return false;
        }
    }
    return true;
}

// Groups model 1's feature points into components joined by the link codes in their m_intList,
// then joins the smallest component to its nearest other by shortest path, registering that path,
// until one remains. Returns false when no join can be built.
bool ClusteringCrossParameterization::MakeSimple() {
    Print("Make Simple\n");
    std::vector<std::vector<int>> components;
    int component[kFeatureSlotNum];
    std::fill(component, component + kFeatureSlotNum, -1);
    for (int s = 0; s < kFeatureSlotNum; ++s) {
        if (!m_fpNodes[0][s] || component[s] >= 0) continue;
        std::vector<int> members = {s};
        component[s] = static_cast<int>(components.size());
        // members grows while scanned; codes naming an empty, out-of-range or already placed slot
        // are skipped.
        for (size_t q = 0; q < members.size(); ++q)
            for (int code : m_fpNodes[0][members[q]]->m_intList.Values()) {
                const int o = LinkOther(code);
                if (o < 0 || o >= kFeatureSlotNum || !m_fpNodes[0][o] || component[o] >= 0) continue;
                component[o] = component[s];
                members.push_back(o);
            }
        components.push_back(members);
    }
    Print("number of boundary loops: %d\n", static_cast<int>(components.size()));
    for (size_t c = 0; c < components.size(); ++c) {
        Print("boundary %d has %d pts : ", static_cast<int>(c) + 1, static_cast<int>(components[c].size()));
        for (int s : components[c]) Print("%d ", s + 1);
        Print("\n");
    }

    while (components.size() > 1) {
        ReportProgress("Joining the network");
        // Ties keep the lower index.
        size_t picked = 0;
        for (size_t c = 1; c < components.size(); ++c)
            if (components[c].size() < components[picked].size()) picked = c;
        // Shortest path from the picked component to any other one. A path is never shorter than
        // the straight distance of its ends, so the pairs are tried nearest first and the search
        // stops once no pair left can beat the best path found.
        struct Candidate {
            double straight;
            int a, b;
        };
        std::vector<Candidate> candidates;
        for (int a : components[picked])
            for (size_t c = 0; c < components.size(); ++c)
                if (c != picked)
                    for (int b : components[c])
                        candidates.push_back({NodeDistance(m_fpNodes[0][a], m_fpNodes[0][b]), a, b});
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& x, const Candidate& y) { return x.straight < y.straight; });
        int bestFrom = -1, bestTo = -1;
        double best = std::numeric_limits<double>::max();
        ZolObList bestPath;
        for (const Candidate& cand : candidates) {
            // Straight distances 1.0, 2.0, 3.5 with a first path of length 2.4: the pair at 2.0 is
            // tried, the one at 3.5 is not.
            if (cand.straight >= best) break;
            ZolObList path;
            double length = 0.0;
            if (!Dijkstra_restricted_ShortestPath_EdgeNode(m_pPatch[0], m_fpNodes[0][cand.a], m_fpNodes[0][cand.b],
                                                           path, length, -1, -1))
                continue;
            if (length < best) {
                best = length;
                bestFrom = cand.a;
                bestTo = cand.b;
                bestPath.RemoveAll();
                bestPath.AddTail(path);
            }
        }
        if (bestFrom < 0) {
            Print("ERROR: Cannot link boundary loop %d\n", static_cast<int>(picked) + 1);
            return false;
        }
        size_t other = components.size();
        for (size_t c = 0; c < components.size(); ++c)
            if (c != picked && std::find(components[c].begin(), components[c].end(), bestTo) != components[c].end())
                other = c;
        if (other == components.size()) {
            Print("ERROR: linked with a non-existing feature point??\n");
            return false;
        }
        const int lo = std::min(bestFrom, bestTo), hi = std::max(bestFrom, bestTo);
        const int pair = PairIndex(lo, hi);
        PathSlot* slot = m_pathSlots[0][pair];
        // A full slot ends the joining with components still apart, yet the method returns true.
        if (slot->m_nPathNum >= PathSlot::kMaxPaths) {
            Print("ERROR: not found corresponding index!\n");
            break;
        }
        ZolObList& cand = slot->m_candidatePaths[slot->m_nPathNum];
        cand.RemoveAll();
        // Reversed when needed so the stored path runs from the lower slot to the higher, like
        // those built in linkCluster.
        if (bestFrom > bestTo) {
            for (ZolPosition p = bestPath.GetTailPosition(); p; p = p->prev) cand.AddTail(ZolObList::GetAt(p));
        } else {
            cand.AddTail(bestPath);
        }
        m_pathLength[0][pair] = best;
        RegisterPath(0, pair);
        // Each round removes one component, so the loop runs at most components.size() - 1 times.
        components[picked].insert(components[picked].end(), components[other].begin(), components[other].end());
        components.erase(components.begin() + static_cast<long>(other));
    }
    Print("End of Make Simple\n");
    return true;
}
