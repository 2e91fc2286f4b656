// Optimization of the base domain before the final mapping: triangle pairs are merged into
// quadrilateral patches where that lowers the stretch of the map. Every change is tried on
// copies of the two patches concerned (never on the user's models, which stay on screen as they
// are), and a change is made on both models alike, so their base domains keep agreeing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/common/ring_sector.h"
#include "crossparam/common/wire_preparation.h"
#include "kernel/digest.h"
#include "kernel/zol_heap.h"
#include "paths/mesh_refinement.h"
#include "paths/restricted_shortest_path.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

// The pair and path number a curve runs along: read at its first node that is not a feature
// point. False for a curve with no such node.
bool CurvePath(const WireBndCurve* curve, int& pair, int& number) {
    for (KMeshEdge* e : Items<KMeshEdge>(*curve->m_edgeList))
        for (const KMeshNode* n : {e->m_pStartNode, e->m_pEndNode})
            if (n->m_nFeatureIndex < 0) {
                pair = n->m_nPathIndex;
                number = n->m_nPathNo;
                return pair >= 0;
            }
    return false;
}

// The two feature points at the ends of a curve.
bool CurveEnds(const WireBndCurve* curve, int& a, int& b) {
    auto* first = static_cast<KMeshEdge*>(curve->m_edgeList->GetHead());
    auto* last = static_cast<KMeshEdge*>(curve->m_edgeList->GetTail());
    if (!first) return false;
    const KMeshNode* na = nullptr;
    for (const KMeshNode* n : {first->m_pStartNode, first->m_pEndNode})
        if (!na && n->m_nFeatureIndex >= 0) na = n;
    const KMeshNode* nb = nullptr;
    for (const KMeshNode* n : {last->m_pStartNode, last->m_pEndNode})
        if (n->m_nFeatureIndex >= 0 && n != na) nb = n;
    if (!na || !nb) return false;
    a = na->m_nFeatureIndex;
    b = nb->m_nFeatureIndex;
    return true;
}

// A mesh made of the faces of two patches, over copies of their nodes (m_pSourceNode names the
// original). Edges keep the originals' included marks; feature points stay feature points.
// The two patches are distinct regions, so they share no face. The originals' m_nIndex holds
// each node's place in the copy meanwhile (a hash table cost a third of the copy) and is given
// back before the copy is returned.
//
// The digest takes everything a mapping of the copy reads from it, as it is made: node
// positions, features and marks and the faces' corners, in list order (they settle the edges and
// their directions), and the marks of every face's edges.
std::unique_ptr<KMeshPatch> CopyPatches(const WirePatch* a, const WirePatch* b, Digest128& digest) {
    auto pack = [](int low, int high) {
        return static_cast<uint64_t>(static_cast<uint32_t>(low)) |
               static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
    };
    auto copy = std::make_unique<KMeshPatch>();
    const WirePatch* both[2] = {a, b == a ? nullptr : b};
    std::vector<std::pair<KMeshNode*, int>> saved;  // restored in reverse: a node met twice ends right
    for (const WirePatch* p : both)
        if (p)
            for (KMeshNode* n : Items<KMeshNode>(*p->m_nodeList)) {
                saved.emplace_back(n, n->m_nIndex);
                n->m_nIndex = -1;
            }
    std::vector<KMeshNode*> originals;
    originals.reserve(saved.size());
    for (const WirePatch* p : both)
        if (p)
            for (KMeshNode* n : Items<KMeshNode>(*p->m_nodeList))
                if (n->m_nIndex == -1) {
                    n->m_nIndex = static_cast<int>(originals.size());
                    originals.push_back(n);
                    copy->AddNode(n->m_coord[0], n->m_coord[1], n->m_coord[2]);
                    for (double c : n->m_coord) digest.PutDouble(c);
                    digest.Put(pack(n->m_nFeatureIndex, n->m_nFeatureIndex >= 0 ? 1 : 0));
                }
    digest.Put(originals.size());
    std::vector<int> corners, counts;
    std::vector<const KMeshFace*> faces;
    for (const WirePatch* p : both)
        if (p)
            for (KMeshFace* f : Items<KMeshFace>(*p->m_faceList)) {
                for (int k = 1; k <= f->m_nEdgeNum; ++k) corners.push_back(f->GetNode(k)->m_nIndex);
                counts.push_back(f->m_nEdgeNum);
                faces.push_back(f);
            }
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) it->first->m_nIndex = it->second;
    digest.Put(counts.size());
    size_t at = 0;
    for (int count : counts) {
        digest.Put(static_cast<uint64_t>(count));
        for (int k = 0; k < count; k += 2)
            digest.Put(pack(corners[at + k], k + 1 < count ? corners[at + k + 1] : -1));
        at += count;
    }
    // The trials read no plane, centre or normal of a copy: none is computed.
    copy->BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()), false);
    int i = 0;
    for (KMeshNode* n : Items<KMeshNode>(copy->m_nodeList)) {
        KMeshNode* o = originals[i++];
        n->m_pSourceNode = o;
        n->m_nFeatureIndex = o->m_nFeatureIndex;
        n->m_bIncluded = o->m_nFeatureIndex >= 0 ? 1 : 0;
    }
    // Every edge of the copy borders a copied face: its original is the edge at the same place
    // of the original face (the one between the same two nodes; looked up where not).
    const bool aligned = copy->m_faceList.GetCount() == static_cast<int>(faces.size());
    i = 0;
    for (KMeshFace* f : Items<KMeshFace>(copy->m_faceList)) {
        const KMeshFace* o = aligned ? faces[i++] : nullptr;
        uint64_t marks = 0;
        for (int k = 1; k <= f->m_nEdgeNum; ++k) {
            KMeshEdge* e = f->GetEdge(k);
            const KMeshNode* s = e->m_pStartNode->m_pSourceNode;
            const KMeshNode* t = e->m_pEndNode->m_pSourceNode;
            const KMeshEdge* oe = o ? o->GetEdge(k) : nullptr;
            if (!oe || !((oe->m_pStartNode == s && oe->m_pEndNode == t) ||
                         (oe->m_pStartNode == t && oe->m_pEndNode == s)))
                oe = FindEdge(s, t);
            e->m_bIncluded = oe && oe->m_bIncluded ? 1 : 0;
            marks |= static_cast<uint64_t>(e->m_bIncluded) << (8 * (k - 1));
        }
        digest.Put(marks);
    }
    return copy;
}

// The digest family of the trials' copies (the map cache is keyed by it).
Digest128 TrialDigest() { return Digest128(0x243f6a8885a308d3ull, 0x13198a2e03707344ull); }

// Copies of the two patches beside a curve on each model, model 1's first, made into digest.
void CopyPatchPairs(WirePatch* const patches[2][2], std::unique_ptr<KMeshPatch> copies[2], Digest128& digest) {
    for (int m = 0; m < 2; ++m) copies[m] = CopyPatches(patches[m][0], patches[m][1], digest);
}

// Only the outline of the copy stays marked: the two patches become one region.
void OpenDiagonal(KMeshPatch* copy) {
    for (KMeshEdge* e : Items<KMeshEdge>(copy->m_edgeList))
        if (e->m_pLeftFace && e->m_pRightFace) e->m_bIncluded = 0;
}

}  // namespace

bool ClusteringCrossParameterization::MapCopiesAsTheyStand(KMeshPatch* copies[2], const Digest128& copied,
                                                           double& stretch) {
    // What the copies hold, and the merge corner orders the mapping lays quadrilaterals out by.
    Digest128 digest = copied;
    for (const std::array<int, 4>& quad : m_mergedPatches)
        for (int slot : quad) digest.Put(static_cast<uint64_t>(slot) + 7);
    digest.Put(m_mergedPatches.size());
    const std::array<uint64_t, 2> key = digest.Value();
    if (auto it = m_trialMaps.find(key); it != m_trialMaps.end()) {
        // The same lines as the mapping printed the first time.
        const TrialMap& t = it->second;
        if (t.failedNodes > 0) Print("Total failed cased number %d\n", t.failedNodes);
        if (t.unmappedNodes > 0)
            Print("ERROR: %d nodes of model 1 have no image on model 2\n", t.unmappedNodes);
        stretch = t.stretch;
        return t.mapped;
    }
    TrialMap t;
    t.mapped = MapModels(copies[0], copies[1]);
    t.failedNodes = m_mapStats.failedNodes;
    t.unmappedNodes = m_mapStats.unmappedNodes;
    if (t.mapped) t.stretch = ComputeStretch(copies[0], false);
    stretch = t.stretch;
    m_trialMaps.emplace(key, t);
    return t.mapped;
}

struct ClusteringCrossParameterization::Curve {
    WireBndCurve* curve[2] = {nullptr, nullptr};  // on model 1 and its twin on model 2
    int pair = -1, number = -1, i = -1, j = -1;
};

struct ClusteringCrossParameterization::Candidate {
    int k = -1;
    std::array<int, 4> quad{};  // merge: the merged patch's corner slots in boundary order
    // swap: the old diagonal (pair, path number, end slots i, j), the third corners c and b, and
    // the new diagonal's nodes from the lower of c and b on each model
    int pair = -1, number = -1, i = -1, j = -1, c = -1, b = -1;
    std::vector<KMeshNode*> path[2];
    ZolHeapNode node;
};

struct ClusteringCrossParameterization::Networks {
    WirePatchConstruction construction[2];
    std::vector<Curve> curves;
    KMeshPatch* meshes[2] = {nullptr, nullptr};
    ~Networks() {
        for (KMeshPatch* mesh : meshes)
            if (mesh)
                for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->m_linkList.RemoveAll();
    }
};

// The patches one model has and the other has not (by their corners' slots) hold the feature
// points at fault; those in most of them are named first.
void ClusteringCrossParameterization::BlamePatchMismatch(Networks& nets) {
    std::map<std::vector<int>, int> balance;  // corner slots -> patches on model 1 minus on model 2
    for (int m = 0; m < 2; ++m)
        for (WirePatch* p : Items<WirePatch>(*nets.construction[m].m_pWireCollection->m_wirePatchList)) {
            std::vector<int> slots;
            for (KMeshNode* c : Items<KMeshNode>(*p->m_cornerNodeList))
                if (c->m_nFeatureIndex >= 0) slots.push_back(c->m_nFeatureIndex);
            std::sort(slots.begin(), slots.end());
            balance[slots] += m == 0 ? 1 : -1;
        }
    std::vector<int> count(kFeatureSlotNum, 0);
    for (const auto& [slots, b] : balance)
        if (b != 0)
            for (int slot : slots)
                if (slot < kFeatureSlotNum) count[slot] += std::abs(b);
    std::vector<int> order;
    for (int k = 0; k < kFeatureSlotNum; ++k)
        if (count[k] > 0) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
    if (order.empty()) return;
    const size_t named = std::min<size_t>(order.size(), 6);
    std::string names;
    for (size_t i = 0; i < named; ++i)
        names += (i == 0 ? "" : i + 1 == named ? " and " : ", ") + std::to_string(order[i] + 1);
    m_suspects.Single(order, "The paths between feature points " + names +
                                 " cut the two models into different patches: check them.");
}

void ClusteringCrossParameterization::NoteCurveCounts(const Networks& nets) {
    const int curves0 = nets.construction[0].m_pWireCollection->m_bndCurveList->GetCount();
    const int curves1 = nets.construction[1].m_pWireCollection->m_bndCurveList->GetCount();
    if (curves0 != curves1) Print("num_bc=%d, num_bc1=%d\n", curves0, curves1);
}

bool ClusteringCrossParameterization::BuildNetworks(Networks& nets, bool shapesKept) {
    int patchCount[2] = {0, 0};
    for (int m = 0; m < 2; ++m) {
        KMeshPatch* mesh = m_pPatch[m];
        nets.meshes[m] = mesh;
        if (shapesKept) {
            // What the preparation would compute again comes out the same: only the marks change.
            for (KMeshEdge* e : Items<KMeshEdge>(mesh->m_edgeList)) {
                e->m_bPathEdge = e->m_bIncluded ? 1 : 0;
                e->m_bBaseDomainEdge = 0;
            }
        } else {
            PrepareForWireNetwork(mesh, PathEdgeFlag::PathEdge);
        }
        nets.construction[m].Construct(mesh);
        if (!nets.construction[m].m_pWireCollection) return false;
        for (WirePatch* p : Items<WirePatch>(*nets.construction[m].m_pWireCollection->m_wirePatchList)) {
            const std::vector<KMeshNode*> corners = BoundaryCorners(p);
            p->m_cornerNodeList->RemoveAll();
            for (KMeshNode* c : corners) p->m_cornerNodeList->AddTail(c);
            ++patchCount[m];
        }
    }
    if (patchCount[0] != patchCount[1]) {
        Print("model1 patches: %d, model2 patches: %d\n", patchCount[0], patchCount[1]);
        BlamePatchMismatch(nets);
        return false;
    }
    std::unordered_map<long, WireBndCurve*> twins;
    for (WireBndCurve* c : Items<WireBndCurve>(*nets.construction[1].m_pWireCollection->m_bndCurveList)) {
        int pair, number;
        if (CurvePath(c, pair, number)) twins[static_cast<long>(pair) * 100 + number] = c;
    }
    NoteCurveCounts(nets);
    for (WireBndCurve* c : Items<WireBndCurve>(*nets.construction[0].m_pWireCollection->m_bndCurveList)) {
        Curve rec;
        rec.curve[0] = c;
        // A curve without a twin on model 2 cannot be tried; it keeps an empty record.
        if (CurvePath(c, rec.pair, rec.number) && CurveEnds(c, rec.i, rec.j)) {
            auto it = twins.find(static_cast<long>(rec.pair) * 100 + rec.number);
            if (it != twins.end()) rec.curve[1] = it->second;
        }
        nets.curves.push_back(rec);
    }
    return true;
}

void ClusteringCrossParameterization::RemovePath(int m, int pair, int number) {
    PathSlot* slot = m_pathSlots[m][pair];
    if (!slot || number < 0 || number >= PathSlot::kMaxPaths) return;
    KMeshNode* prev = nullptr;
    for (KMeshNode* n : Items<KMeshNode>(slot->m_paths[number])) {
        if (n->m_nFeatureIndex < 0) {
            n->m_bIncluded = 0;
            n->m_nPathIndex = -1;
            n->m_nPathNo = -1;
        }
        if (prev)
            if (KMeshEdge* e = FindEdge(prev, n)) {
                e->m_bIncluded = 0;
                for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList)) en->m_bIncluded = 0;
            }
        prev = n;
    }
    m_removedPaths.push_back({m, pair, number, {}});
    for (KMeshNode* n : Items<KMeshNode>(slot->m_paths[number])) m_removedPaths.back().nodes.push_back(n);
    slot->m_paths[number].RemoveAll();
    slot->m_candidatePaths[number].RemoveAll();
    if (number == slot->m_nPathNum - 1) --slot->m_nPathNum;
    UpdateLinkOrder(pair / kFeatureSlotNum, m);
    UpdateLinkOrder(pair % kFeatureSlotNum, m);
}

namespace {

// Only the outline of a copy stays an obstacle for a new diagonal: its edges and their nodes.
void MarkOutline(KMeshPatch* copy) {
    for (KMeshEdge* e : Items<KMeshEdge>(copy->m_edgeList)) {
        const bool outline = !e->m_pLeftFace || !e->m_pRightFace;
        e->m_bIncluded = outline ? 1 : 0;
        if (outline) e->m_pStartNode->m_bIncluded = e->m_pEndNode->m_bIncluded = 1;
    }
}

KMeshNode* FeatureNodeOf(KMeshPatch* mesh, int slot) {
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
        if (n->m_nFeatureIndex == slot) return n;
    return nullptr;
}

// True when the nodes still form a free chain of the mesh between their two end feature points,
// apart from the old diagonal (path number of pair) that the swap takes away.
bool StillFree(const std::vector<KMeshNode*>& path, int pair, int number) {
    auto onOld = [&](const KMeshNode* n) { return n->m_nPathIndex == pair && n->m_nPathNo == number; };
    for (size_t k = 0; k < path.size(); ++k) {
        const KMeshNode* n = path[k];
        if (k > 0 && k + 1 < path.size() && (n->m_nFeatureIndex >= 0 || (n->m_bIncluded && !onOld(n)))) return false;
        if (k > 0) {
            const KMeshEdge* e = FindEdge(path[k - 1], n);
            if (!e || (e->m_bIncluded && !(onOld(path[k - 1]) || onOld(n)))) return false;
        }
    }
    return path.size() >= 3;
}

}  // namespace

void ClusteringCrossParameterization::OpenCornerWedges() {
    for (int m = 0; m < 2; ++m) {
        std::vector<KMeshEdge*> closing;
        for (KMeshNode* fp : m_fpNodes[m]) {
            if (!fp) continue;
            for (KMeshFace* f : Items<KMeshFace>(fp->m_faceList)) {
                if (f->m_nEdgeNum != 3) continue;
                for (int k = 1; k <= 3; ++k) {
                    KMeshEdge* e = f->GetEdge(k);
                    if (!e || e->HasNode(fp) || e->m_bIncluded) continue;
                    if (e->m_pStartNode->m_bIncluded && e->m_pEndNode->m_bIncluded &&
                        std::find(closing.begin(), closing.end(), e) == closing.end())
                        closing.push_back(e);
                }
            }
        }
        for (KMeshEdge* e : closing) addMidEdgeNode(m_pPatch[m], e);
    }
}

void ClusteringCrossParameterization::DropCandidate(int k, ZolHeap& heap, std::vector<Candidate*>& table) {
    if (k < 0 || k >= static_cast<int>(table.size()) || !table[k]) return;
    heap.Remove(&table[k]->node);
    delete table[k];
    table[k] = nullptr;
}

bool ClusteringCrossParameterization::Update_Swapping(Networks& nets, int k, ZolHeap& heap,
                                                      std::vector<Candidate*>& table) {
    const Curve cv = nets.curves[k];
    if (!cv.curve[1]) return true;
    WirePatch* patches[2][2];
    for (int m = 0; m < 2; ++m) {
        patches[m][0] = cv.curve[m]->m_pLeftPatch;
        patches[m][1] = cv.curve[m]->m_pRightPatch;
        if (!patches[m][0] || !patches[m][1] || patches[m][0] == patches[m][1]) return true;
    }
    // Only the last path of a pair is taken away, so the paths of a pair stay numbered 0, 1, ...
    for (int m = 0; m < 2; ++m)
        if (m_pathSlots[m][cv.pair]->m_nPathNum - 1 != cv.number) return true;
    const std::vector<KMeshNode*> left = BoundaryCorners(patches[0][0]), right = BoundaryCorners(patches[0][1]);
    if (left.size() != 3 || right.size() != 3) return true;
    auto third = [&](const std::vector<KMeshNode*>& corners) {
        for (const KMeshNode* n : corners)
            if (n->m_nFeatureIndex != cv.i && n->m_nFeatureIndex != cv.j) return n->m_nFeatureIndex;
        return -1;
    };
    const int c = third(left), b = third(right);
    if (c == -1 || b == -1) {
        Print("ERROR: l_third==-1 || r_third==-1\n");
        return true;
    }
    if (c == b) {
        DropCandidate(k, heap, table);
        return true;
    }
    const int p = std::min(b, c), q = std::max(b, c);
    const int newPair = PairIndex(p, q);
    for (int m = 0; m < 2; ++m)
        if (m_pathSlots[m][newPair]->m_nPathNum >= PathSlot::kMaxPaths) return true;

    Digest128 digest = TrialDigest();
    std::unique_ptr<KMeshPatch> copies[2];
    CopyPatchPairs(patches, copies, digest);
    KMeshPatch* copied[2] = {copies[0].get(), copies[1].get()};
    double before = 0.0;
    if (!MapCopiesAsTheyStand(copied, digest, before)) return true;

    auto candidate = std::make_unique<Candidate>();
    for (int m = 0; m < 2; ++m) {
        KMeshPatch* copy = copies[m].get();
        MarkOutline(copy);
        KMeshNode* from = FeatureNodeOf(copy, p);
        KMeshNode* to = FeatureNodeOf(copy, q);
        ZolObList found;
        double length = 0.0;
        // The new diagonal runs over the mesh's own vertices and edges (the real meshes need no
        // refinement to take it); a quadrilateral without an inner vertex route keeps its diagonal.
        if (!from || !to || !Dijkstra_restricted_ShortestPath_1to1(copy, from, to, found, length)) return true;
        std::vector<KMeshNode*> nodes;
        for (ZolObject* o : found)
            if (o->m_nType == KIND_NODE) nodes.push_back(static_cast<KMeshNode*>(o));
        if (!nodes.empty() && nodes.front() != from) std::reverse(nodes.begin(), nodes.end());
        // A diagonal needs an inner node to be told apart from its neighbours.
        if (nodes.size() < 3 || nodes.front() != from || nodes.back() != to) return true;
        KMeshNode* prev = nullptr;
        for (KMeshNode* n : nodes) {
            n->m_bIncluded = 1;
            if (prev)
                if (KMeshEdge* e = FindEdge(prev, n)) e->m_bIncluded = 1;
            prev = n;
            candidate->path[m].push_back(n->m_pSourceNode);
        }
    }
    if (!MapModels(copies[0].get(), copies[1].get())) {
        DropCandidate(k, heap, table);
        return true;
    }
    const double gain = before - ComputeStretch(copies[0].get(), false);
    if (!(gain > 0.0)) {
        DropCandidate(k, heap, table);
        return true;
    }
    candidate->k = k;
    candidate->pair = cv.pair;
    candidate->number = cv.number;
    candidate->i = cv.i;
    candidate->j = cv.j;
    candidate->c = c;
    candidate->b = b;
    candidate->node.m_key = static_cast<float>(gain);
    candidate->node.m_pAttachedObj = candidate.get();
    DropCandidate(k, heap, table);
    table[k] = candidate.release();
    heap.Insert(&table[k]->node);
    return true;
}

bool ClusteringCrossParameterization::OptimizeBySwapping() { return SwapDiagonals(nullptr); }

void ClusteringCrossParameterization::MergePatches() { MergeOn(nullptr); }

bool ClusteringCrossParameterization::SwapAndMerge() {
    InteriorSolveMemo memo;  // both phases' trials parameterize copies of the same patches
    std::unique_ptr<Networks> ended;
    if (!SwapDiagonals(&ended)) return false;
    // Nothing changes the paths between the two: the swaps' last network is the merges' first.
    MergeOn(std::move(ended));
    return true;
}

bool ClusteringCrossParameterization::SwapDiagonals(std::unique_ptr<Networks>* ended) {
    InteriorSolveMemo memo;  // the trials parameterize copies of the same patches over and over
    m_trialMaps.clear();
    auto nets = std::make_unique<Networks>();
    if (!BuildNetworks(*nets)) return false;
    int count = static_cast<int>(nets->curves.size());
    ZolHeap heap(std::max(count, 2), false);
    std::vector<Candidate*> table(count, nullptr);
    for (int k = 0; k < count && ReportProgress("Optimizing the base domain", 0.5 * k / count); ++k)
        Update_Swapping(*nets, k, heap, table);

    Print("swap main route:\n");
    // Every swap lowers the stretch; the bound only guards against a cycle of equal maps.
    const int limit = count;
    while (m_nSwaps < limit) {
        if (!ReportProgress("Optimizing the base domain", 0.5 + 0.5 * m_nSwaps / limit)) break;
        ZolHeapNode* top = heap.RemoveTop();
        if (!top) break;
        std::unique_ptr<Candidate> cand(static_cast<Candidate*>(top->m_pAttachedObj));
        table[cand->k] = nullptr;
        if (!StillFree(cand->path[0], cand->pair, cand->number) || !StillFree(cand->path[1], cand->pair, cand->number) ||
            m_pathSlots[0][cand->pair]->m_nPathNum - 1 != cand->number ||
            m_pathSlots[1][cand->pair]->m_nPathNum - 1 != cand->number)
            continue;
        const int p = std::min(cand->b, cand->c), q = std::max(cand->b, cand->c);
        const int newPair = PairIndex(p, q);
        // The change is made on both models alike, so their base domains keep agreeing.
        for (int m = 0; m < 2; ++m) {
            RemovePath(m, cand->pair, cand->number);
            PathSlot* slot = m_pathSlots[m][newPair];
            const int number = slot->m_nPathNum;
            for (KMeshNode* n : cand->path[m]) {
                slot->m_paths[number].AddTail(n);
                slot->m_candidatePaths[number].AddTail(n);
            }
            slot->m_nPathNum = number + 1;
            if (m_pBody[m]) m_pBody[m]->m_pathSlots[newPair] = slot;
            exclude_Path_Edge_path(m, newPair, number);
            for (int s : {cand->i, cand->j, cand->c, cand->b}) UpdateLinkOrder(s, m);
        }
        Print("%d - %d is swapped to %d - %d\n", cand->i + 1, cand->j + 1, p + 1, q + 1);
        ++m_nSwaps;

        // The network around the new diagonal: candidates of untouched curves keep their record
        // under their curve's new number; the four outer curves are tried again.
        auto next = std::make_unique<Networks>();
        nets.reset();
        if (!BuildNetworks(*next, true)) break;
        nets = std::move(next);
        count = static_cast<int>(nets->curves.size());
        std::unordered_map<long, int> indexOf;
        for (int k = 0; k < count; ++k)
            indexOf[static_cast<long>(nets->curves[k].pair) * 100 + nets->curves[k].number] = k;
        std::vector<Candidate*> moved(count, nullptr);
        for (Candidate*& old : table) {
            if (!old) continue;
            auto it = indexOf.find(static_cast<long>(old->pair) * 100 + old->number);
            if (it == indexOf.end() || moved[it->second]) {
                heap.Remove(&old->node);
                delete old;
            } else {
                old->k = it->second;
                moved[it->second] = old;
            }
            old = nullptr;
        }
        table = std::move(moved);
        auto fresh = indexOf.find(static_cast<long>(newPair) * 100 + m_pathSlots[0][newPair]->m_nPathNum - 1);
        if (fresh == indexOf.end()) continue;
        const WireBndCurve* diagonal = nets->curves[fresh->second].curve[0];
        std::vector<int> outer;
        for (WirePatch* patch : {diagonal->m_pLeftPatch, diagonal->m_pRightPatch}) {
            if (!patch) continue;
            for (WireBndCurve* b : Items<WireBndCurve>(*patch->m_bndCurveList))
                for (int k = 0; k < count; ++k)
                    if (nets->curves[k].curve[0] == b && b != diagonal) outer.push_back(k);
        }
        for (int k : outer) Update_Swapping(*nets, k, heap, table);
    }
    Print("%d updated\n", m_nSwaps);
    for (Candidate*& cand : table) {
        if (cand) heap.Remove(&cand->node);
        delete cand;
        cand = nullptr;
    }
    m_removedPaths.clear();
    if (ended) *ended = std::move(nets);
    return true;
}

bool ClusteringCrossParameterization::IsDegeneratedQuadrilateral(const double sides[4]) {
    const double sum = sides[0] + sides[1] + sides[2] + sides[3];
    for (int k = 0; k < 4; ++k)
        if (sum - sides[k] < sides[k]) return true;
    return false;
}

bool ClusteringCrossParameterization::MergeTrial(Networks& nets, int k, ZolHeap& heap,
                                                 std::vector<Candidate*>& table) {
    const Curve& c = nets.curves[k];
    if (!c.curve[1]) return false;
    WirePatch* patches[2][2];
    for (int m = 0; m < 2; ++m) {
        patches[m][0] = c.curve[m]->m_pLeftPatch;
        patches[m][1] = c.curve[m]->m_pRightPatch;
        if (!patches[m][0] || !patches[m][1] || patches[m][0] == patches[m][1]) return false;
    }
    // Only the last path of a pair is taken away, so the paths of a pair stay numbered 0, 1, ...
    for (int m = 0; m < 2; ++m)
        if (m_pathSlots[m][c.pair]->m_nPathNum - 1 != c.number) return false;
    // The third corners, and the merged patch's corners in model 1's boundary order.
    std::vector<KMeshNode*> left = BoundaryCorners(patches[0][0]), right = BoundaryCorners(patches[0][1]);
    if (left.size() != 3 || right.size() != 3) return false;
    auto third = [&](const std::vector<KMeshNode*>& corners) {
        for (const KMeshNode* n : corners)
            if (n->m_nFeatureIndex != c.i && n->m_nFeatureIndex != c.j) return n->m_nFeatureIndex;
        return -1;
    };
    const int lThird = third(left), rThird = third(right);
    if (lThird == -1 || rThird == -1) {
        Print("ERROR: l_third==-1 || r_third==-1\n");
        return false;
    }
    if (lThird == rThird) return false;
    // The left patch walks x -> y -> c; the merged one walks x -> b -> y -> c.
    while (left[2]->m_nFeatureIndex != lThird) std::rotate(left.begin(), left.begin() + 1, left.end());
    const std::array<int, 4> quad{left[0]->m_nFeatureIndex, rThird, left[1]->m_nFeatureIndex, lThird};

    for (int m = 0; m < 2; ++m) {
        std::vector<double> sides;
        for (WirePatch* p : patches[m])
            for (WireBndCurve* b : Items<WireBndCurve>(*p->m_bndCurveList))
                if (b != c.curve[m]) sides.push_back(b->GetLength());
        if (sides.size() != 4) return false;
        if (IsDegeneratedQuadrilateral(sides.data())) {
            Print("Quadrilateral degenerated!\n");
            return false;
        }
    }

    Digest128 digest = TrialDigest();
    std::unique_ptr<KMeshPatch> copies[2];
    CopyPatchPairs(patches, copies, digest);
    KMeshPatch* copied[2] = {copies[0].get(), copies[1].get()};
    double before = 0.0;
    if (!MapCopiesAsTheyStand(copied, digest, before)) return false;
    for (auto& copy : copies) OpenDiagonal(copy.get());
    // The trial lays the quadrilateral out from the same corner as the final mapping will.
    m_mergedPatches.push_back(quad);
    const bool mapped = MapModels(copies[0].get(), copies[1].get());
    m_mergedPatches.pop_back();
    if (!mapped) return false;
    const double gain = before - ComputeStretch(copies[0].get(), false);
    if (!(gain > 0.0)) return false;
    auto* candidate = new Candidate;
    candidate->k = k;
    candidate->quad = quad;
    candidate->node.m_key = static_cast<float>(gain);
    candidate->node.m_pAttachedObj = candidate;
    heap.Insert(&candidate->node);
    table[k] = candidate;
    return true;
}

void ClusteringCrossParameterization::MergeOn(std::unique_ptr<Networks> given) {
    InteriorSolveMemo memo;  // the trials parameterize copies of the same patches over and over
    m_mergedPatches.clear();
    m_removedPaths.clear();
    if (!given) {
        given = std::make_unique<Networks>();
        if (!BuildNetworks(*given)) return;
    } else {
        NoteCurveCounts(*given);  // what building it again would have said
    }
    Networks& nets = *given;
    const int count = static_cast<int>(nets.curves.size());
    ZolHeap heap(std::max(count, 2), false);
    std::vector<Candidate*> table(count, nullptr);
    for (int k = 0; k < count && ReportProgress("Merging patches", static_cast<double>(k) / count); ++k)
        MergeTrial(nets, k, heap, table);
    Print("heap size : %d\n", heap.GetSize());

    std::unordered_map<const WireBndCurve*, int> indexOf;
    for (int k = 0; k < count; ++k) indexOf[nets.curves[k].curve[0]] = k;
    while (ZolHeapNode* top = heap.RemoveTop()) {
        auto* candidate = static_cast<Candidate*>(top->m_pAttachedObj);
        const Curve& c = nets.curves[candidate->k];
        m_mergedPatches.push_back(candidate->quad);
        for (int m = 0; m < 2; ++m) RemovePath(m, c.pair, c.number);
        Print("%d - %d is merged\n", c.i + 1, c.j + 1);
        ++m_nMerges;
        // The two patches are used up: the candidates of their other curves go.
        for (WirePatch* p : {c.curve[0]->m_pLeftPatch, c.curve[0]->m_pRightPatch})
            for (WireBndCurve* b : Items<WireBndCurve>(*p->m_bndCurveList)) {
                auto it = indexOf.find(b);
                if (it == indexOf.end() || !table[it->second] || it->second == candidate->k) continue;
                heap.Remove(&table[it->second]->node);
                delete table[it->second];
                table[it->second] = nullptr;
            }
        table[candidate->k] = nullptr;
        delete candidate;
    }
    m_trialMaps.clear();
}

void ClusteringCrossParameterization::UndoMerges() {
    for (auto it = m_removedPaths.rbegin(); it != m_removedPaths.rend(); ++it) {
        PathSlot* slot = m_pathSlots[it->m][it->pair];
        for (KMeshNode* n : it->nodes) {
            slot->m_paths[it->number].AddTail(n);
            slot->m_candidatePaths[it->number].AddTail(n);
        }
        slot->m_nPathNum = std::max(slot->m_nPathNum, it->number + 1);
        exclude_Path_Edge_path(it->m, it->pair, it->number);
        UpdateLinkOrder(it->pair / kFeatureSlotNum, it->m);
        UpdateLinkOrder(it->pair % kFeatureSlotNum, it->m);
    }
    m_removedPaths.clear();
    m_mergedPatches.clear();
    m_nMerges = 0;
}
