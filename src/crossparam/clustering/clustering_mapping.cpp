// Mapping of model 1 onto model 2 over the shared base domain: one wire network per mesh, every
// patch parameterized over its corrected corner polygon, patches paired by their corner slots in
// cyclic order, and every node of a model 1 patch carried into the paired model 2 patch by the
// mean value coordinates of its parameter in the corner polygon.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/clustering/linear_wire_parameterization.h"
#include "crossparam/common/image_fallback.h"
#include "crossparam/common/patch_location.h"
#include "crossparam/common/patch_pairing.h"
#include "crossparam/common/wire_preparation.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "wire/wire_network.h"

namespace {

using Clock = std::chrono::steady_clock;
// Seconds elapsed since start, read on the steady clock so that changes to the wall clock cannot
// distort the stage timings.
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool IsFeature(const KMeshNode* n) { return n->m_nFeatureIndex >= 0; }

// Feature slots of the corners, in the same order as the corners; CyclicRotation compares these
// lists.
std::vector<int> Slots(const std::vector<KMeshNode*>& corners) {
    std::vector<int> slots;
    for (const KMeshNode* c : corners) slots.push_back(c->m_nFeatureIndex);
    return slots;
}

std::vector<KMeshNode*> CornerList(const WirePatch* p) {
    std::vector<KMeshNode*> corners;
    for (KMeshNode* c : Items<KMeshNode>(*p->m_cornerNodeList)) corners.push_back(c);
    return corners;
}

// Replaces the patch's corner list. The three-corner array is filled only for a triangle and
// nulled otherwise, so a quadrilateral never keeps corners left over from an earlier layout.
void SetCornerList(WirePatch* p, const std::vector<KMeshNode*>& corners) {
    p->m_cornerNodeList->RemoveAll();
    for (KMeshNode* c : corners) p->m_cornerNodeList->AddTail(c);
    for (int j = 0; j < 3; ++j) p->m_corners[j] = corners.size() == 3 ? corners[j] : nullptr;
}

// Parameter of node in the patch of that index, read at its corner of its first face there.
bool NodeUV(const KMeshNode* node, int patchIndex, double uv[2]) {
    // Faces of other patches, and faces without per-corner parameters (not yet parameterized), are
    // skipped.
    for (KMeshFace* f : Items<KMeshFace>(node->m_faceList)) {
        if (f->m_nRegion != patchIndex || !f->m_cornerU) continue;
        const int k = FaceCornerOf(f, node);
        // A zero from FaceCornerOf means the node is not a corner of this face. Otherwise k counts
        // from one, so k - 1 indexes the corner parameter arrays.
        if (k == 0) continue;
        uv[0] = f->m_cornerU[k - 1];
        uv[1] = f->m_cornerV[k - 1];
        return true;
    }
    // False when no face of that patch holds a parameter at the node, for example while face
    // regions do not yet name the patch index.
    return false;
}

}  // namespace

// Each curve's edges are listed for the curve's left patch. For a right-hand patch they are walked
// in reverse order, and each edge's direction is flipped too.
std::vector<KMeshNode*> ClusteringCrossParameterization::BoundaryCorners(const WirePatch* patch) {
    std::vector<KMeshNode*> corners;
    for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
        std::vector<KMeshEdge*> edges;
        for (KMeshEdge* e : Items<KMeshEdge>(*curve->m_edgeList)) edges.push_back(e);
        const bool reversed = curve->m_pLeftPatch != patch;
        if (reversed) std::reverse(edges.begin(), edges.end());
        for (KMeshEdge* e : edges) {
            // Forward is the edge's own flag XOR the curve reversal. For example, a
            // forward-flagged edge on a reversed curve yields its end node first.
            const bool forward = (e->m_bCurveForward != 0) != reversed;
            // Both end nodes in walking order. The find keeps a feature point that two consecutive
            // edges or curves share only at its first meeting.
            for (KMeshNode* n : {forward ? e->m_pStartNode : e->m_pEndNode, forward ? e->m_pEndNode : e->m_pStartNode})
                if (IsFeature(n) && std::find(corners.begin(), corners.end(), n) == corners.end())
                    corners.push_back(n);
        }
    }
    return corners;
}

bool ClusteringCrossParameterization::MeanValueImage(const std::vector<std::array<double, 2>>& from,
                                                     const std::vector<std::array<double, 2>>& to,
                                                     const double x[2], double y[2]) {
    const size_t n = from.size();
    // Needs at least a triangle, and the same number of corners in both polygons, since weight k
    // is applied to corner k of to.
    if (n < 3 || to.size() != n) return false;
    std::vector<double> r(n), alpha(n), w(n);
    double scale = 0.0;
    for (size_t k = 0; k < n; ++k) {
        r[k] = std::hypot(x[0] - from[k][0], x[1] - from[k][1]);
        // The longest side of from, which sets the scale of the on-vertex tolerance below.
        scale = std::max(scale, std::hypot(from[k][0] - from[(k + 1) % n][0], from[k][1] - from[(k + 1) % n][1]));
    }
    // When x sits on a corner, r[k] would be zero and divide the weights below. That corner's
    // image is returned directly instead.
    for (size_t k = 0; k < n; ++k)
        if (r[k] <= 1e-12 * scale) {
            y[0] = to[k][0];
            y[1] = to[k][1];
            return true;
        }
    for (size_t k = 0; k < n; ++k) {
        const size_t k1 = (k + 1) % n;
        const double d = std::hypot(from[k][0] - from[k1][0], from[k][1] - from[k1][1]);
        // Law of cosines for the angle at x between corners k and k1. The clamp keeps rounding
        // from pushing acos outside its domain. For example, r = 1, r1 = 1 and d = sqrt 2 give c =
        // 0, so alpha = pi/2.
        const double c = std::clamp((r[k] * r[k] + r[k1] * r[k1] - d * d) / (2.0 * r[k] * r[k1]), -1.0, 1.0);
        alpha[k] = std::acos(c);
    }
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k) {
        // Mean value weight of corner k. For the unit square with x at its centre, every alpha is
        // pi/2 and every weight is 2/0.707. The image is then the plain mean of the to corners.
        w[k] = (std::tan(alpha[(k + n - 1) % n] / 2.0) + std::tan(alpha[k] / 2.0)) / r[k];
        sum += w[k];
    }
    // A non-finite or non-positive weight sum means no image; the caller then counts the node as
    // failed.
    if (!(std::isfinite(sum) && sum > 0.0)) return false;
    y[0] = y[1] = 0.0;
    for (size_t k = 0; k < n; ++k) {
        y[0] += w[k] / sum * to[k][0];
        y[1] += w[k] / sum * to[k][1];
    }
    return std::isfinite(y[0]) && std::isfinite(y[1]);
}

bool ClusteringCrossParameterization::MapModels(KMeshPatch* meshA, KMeshPatch* meshB) {
    MappingStats& stats = m_mapStats;
    // Reset on every call, so MapCopiesAsTheyStand reads the counts of this mapping only.
    stats = MappingStats();
    if (!meshA || !meshB) return false;
    KMeshPatch* meshes[2] = {meshA, meshB};
    auto start = Clock::now();
    // Every node's current position on both meshes is recorded as its source coordinate. Corner
    // images and grid locations below are taken from these.
    for (KMeshPatch* mesh : meshes)
        for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) {
            KeepProgressAlive();
            std::copy(n->m_coord, n->m_coord + 3, n->m_sourceCoord);
        }

    WirePatchConstruction construction[2];
    WireLinkCleaner cleaner(meshes);
    std::vector<WirePatch*> patches[2];
    for (int m = 0; m < 2; ++m) {
        KMeshPatch* mesh = meshes[m];
        PrepareForWireNetwork(mesh, PathEdgeFlag::PathEdge);
        ReportProgress("Mapping nodes", 0.1 * m);
        construction[m].Construct(mesh);
        // A failed construction ends the mapping before parameterization, leaving only the earlier
        // counts set.
        if (!construction[m].m_pWireCollection) return false;
        for (WirePatch* p : Items<WirePatch>(*construction[m].m_pWireCollection->m_wirePatchList)) {
            // Corners become the patch's feature points in boundary walking order, replacing
            // whatever the construction listed.
            SetCornerList(p, BoundaryCorners(p));
            patches[m].push_back(p);
        }
        stats.patchCount[m] = static_cast<int>(patches[m].size());
        // Quadrilaterals take the corner order of the merge that made them.
        for (const std::array<int, 4>& quad : m_mergedPatches)
            for (WirePatch* p : patches[m]) {
                const std::vector<KMeshNode*> corners = CornerList(p);
                if (corners.size() != 4) continue;
                const std::vector<int> slots = Slots(corners);
                // A negative rotation means the patch's slots are not a cyclic turn of this
                // merge's corners. A matching patch is reordered to the merge's corner order, so
                // its layout starts from the same corner as the merge trial's did.
                if (CyclicRotation(quad.data(), slots.data(), 4) < 0) continue;
                std::vector<KMeshNode*> ordered(4);
                for (int j = 0; j < 4; ++j)
                    for (KMeshNode* c : corners)
                        if (c->m_nFeatureIndex == quad[j]) ordered[j] = c;
                SetCornerList(p, ordered);
            }
    }
    stats.networkSeconds = Since(start);

    start = Clock::now();
    bool parameterized = true;
    LinearWireParameterization linear;
    for (int m = 0; m < 2; ++m) {
        // Fixed flags are cleared on every node of the mesh before its patches are parameterized.
        for (KMeshNode* n : Items<KMeshNode>(meshes[m]->m_nodeList)) n->m_bFixed = 0;
        for (size_t i = 0; i < patches[m].size(); ++i) {
            ReportProgress("Mapping nodes", 0.2 + 0.3 * (m + static_cast<double>(i) / patches[m].size()));
            // A failed patch does not stop the run. The mapping still runs and fills the counts,
            // but the final result is false.
            if (!linear.Parameterize(patches[m][i], 0.0)) parameterized = false;
        }
    }
    stats.parameterizeSeconds = Since(start);

    if (patches[0].size() != patches[1].size()) {
        Print("Error: Not same number of patches between source and target models: %d vs %d\n",
              static_cast<int>(patches[0].size()), static_cast<int>(patches[1].size()));
        return false;
    }
    start = Clock::now();
    std::vector<WirePatch*> targets;
    std::vector<char> used(patches[1].size(), 0);
    // Greedy pairing. Each model 1 patch takes the first unused model 2 patch with the same corner
    // count (at least three) and a cyclic rotation of its slots. Q's corners are then turned so
    // that qc[k] has the slot of pc[k]; for a = {3, 7, 9} and b = {9, 3, 7}, the turned list reads
    // 3, 7, 9.
    for (WirePatch* P : patches[0]) {
        const std::vector<int> a = Slots(CornerList(P));
        const int n = static_cast<int>(a.size());
        for (size_t t = 0; t < patches[1].size(); ++t) {
            WirePatch* Q = patches[1][t];
            const std::vector<KMeshNode*> corners = CornerList(Q);
            if (used[t] || static_cast<int>(corners.size()) != n || n < 3) continue;
            const std::vector<int> b = Slots(corners);
            const int rotation = CyclicRotation(a.data(), b.data(), n);
            if (rotation < 0) continue;
            used[t] = 1;
            std::vector<KMeshNode*> ordered(n);
            for (int j = 0; j < n; ++j) ordered[j] = corners[(rotation + j) % n];
            SetCornerList(Q, ordered);
            // Face regions still name Q's own index until every patch is paired.
            for (KMeshFace* f : Items<KMeshFace>(*Q->m_faceList)) f->m_nRegion = -P->m_nIndex;
            Q->m_nIndex = P->m_nIndex;
            targets.push_back(Q);
            break;
        }
    }
    // Some model 1 patch found no model 2 partner.
    if (targets.size() != patches[0].size()) {
        Print("Error: (SourcePatchList->GetCount()!=TargetPatchList->GetCount())\n");
        return false;
    }
    // Every face of a paired patch on both models now carries the shared patch index, which NodeUV
    // matches against.
    for (int m = 0; m < 2; ++m)
        for (WirePatch* p : m == 0 ? patches[0] : targets)
            for (KMeshFace* f : Items<KMeshFace>(*p->m_faceList)) {
                KeepProgressAlive();
                f->m_nRegion = p->m_nIndex;
            }
    // The grid is what LocateInGrid searches for each node's image.
    for (WirePatch* Q : targets) Q->BuildGrid();

    std::unordered_set<const KMeshNode*> imaged;
    int failed = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        ReportProgress("Mapping nodes", 0.8 + 0.2 * i / targets.size());
        WirePatch* P = patches[0][i];
        WirePatch* Q = targets[i];
        const std::vector<KMeshNode*> pc = CornerList(P), qc = CornerList(Q);
        std::vector<std::array<double, 2>> from(pc.size()), to(qc.size());
        bool corners = true;
        for (size_t k = 0; k < pc.size(); ++k) {
            // Corner images are exact: each model 1 corner gets its paired model 2 corner's
            // recorded position.
            std::copy(qc[k]->m_sourceCoord, qc[k]->m_sourceCoord + 3, pc[k]->m_mappedCoord);
            imaged.insert(pc[k]);
            // If any corner lacks a parameter, every node of this patch goes to the fallbacks.
            corners = NodeUV(pc[k], P->m_nIndex, from[k].data()) && NodeUV(qc[k], Q->m_nIndex, to[k].data()) && corners;
        }
        for (KMeshNode* n : Items<KMeshNode>(*P->m_nodeList)) {
            KeepProgressAlive();
            // Feature points are left out here; corners were already given their images above.
            if (IsFeature(n)) continue;
            double x[2], y[2], uv[3];
            const bool located = corners && NodeUV(n, P->m_nIndex, x) && MeanValueImage(from, to, x, y);
            if (located) {
                Point2(y[0], y[1], uv);
                if (LocateInGrid(Q, uv, n->m_mappedCoord)) {
                    imaged.insert(n);
                    continue;
                }
            }
            // Counted as failed even when the nearest face then supplies an image, so the call
            // still returns false.
            ++failed;
            // Never a made-up point: the nearest face of the paired patch, else a neighbour's image.
            if (located && NearestFacePoint(Q, uv, n->m_mappedCoord)) {
                ++stats.nearestFaceNodes;
                imaged.insert(n);
            }
        }
    }
    stats.failedNodes = failed;
    if (failed > 0) Print("Total failed cased number %d\n", failed);
    // Model 1 nodes still without an image take one from imaged neighbours. Those left over are
    // counted as unmapped.
    GiveImagesFromNeighbours(meshA, imaged, stats);
    stats.mappingSeconds = Since(start);
    // completed ignores parameterization failures, whereas the returned value includes them.
    stats.completed = failed == 0 && stats.unmappedNodes == 0;
    return failed == 0 && parameterized && stats.unmappedNodes == 0;
}

void ClusteringCrossParameterization::GiveImagesFromNeighbours(KMeshPatch* mesh,
                                                              const std::unordered_set<const KMeshNode*>& imaged,
                                                              MappingStats& stats) {
    // The shared routine's counts are added to this mapping's counts. The message reports the
    // total unmapped nodes of the current MapModels call.
    const NeighbourImages r = ::GiveImagesFromNeighbours(mesh, imaged);
    stats.neighbourNodes += r.given;
    stats.unmappedNodes += r.left;
    if (stats.unmappedNodes > 0) Print("ERROR: %d nodes of model 1 have no image on model 2\n", stats.unmappedNodes);
}
