#include "crossparam/direct/patch_mapping.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "crossparam/common/image_fallback.h"
#include "crossparam/common/patch_location.h"
#include "crossparam/common/patch_pairing.h"
#include "crossparam/common/wire_preparation.h"
#include "crossparam/direct/smoothing.h"
#include "kernel/console.h"
#include "kernel/geometry.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool IsFeature(const KMeshNode* n) { return n->m_nFeatureIndex >= 0; }

bool HasCorners(const WirePatch* p) { return p && p->HasCorners(); }

int SharedCorners(const WirePatch* P, const WirePatch* Q) {
    int shared = 0;
    for (int j = 0; j < 3; ++j) shared += Q->CornerIndex(P->m_corners[j]) >= 0 ? 1 : 0;
    return shared;
}

// The curve's edges in the walking direction of patch p (the patch on the left of the walk).
std::vector<KMeshEdge*> WalkEdges(const WireBndCurve* c, const WirePatch* p) {
    std::vector<KMeshEdge*> edges;
    for (KMeshEdge* e : Items<KMeshEdge>(*c->m_edgeList)) edges.push_back(e);
    if (c->m_pLeftPatch != p) std::reverse(edges.begin(), edges.end());
    return edges;
}

// The first edge of that walk.
KMeshEdge* FirstWalkEdge(const WireBndCurve* c, const WirePatch* p) {
    return static_cast<KMeshEdge*>(c->m_pLeftPatch != p ? c->m_edgeList->GetTail()
                                                        : c->m_edgeList->GetHead());
}

// First and second node of e when patch p walks curve c.
void WalkEnds(const WireBndCurve* c, const WirePatch* p, const KMeshEdge* e, KMeshNode*& from,
              KMeshNode*& to) {
    bool forward = e->m_bCurveForward != 0;
    if (c->m_pLeftPatch != p) forward = !forward;
    from = forward ? e->m_pStartNode : e->m_pEndNode;
    to = forward ? e->m_pEndNode : e->m_pStartNode;
}

// The patch of the given index in an array in index order, or null.
WirePatch* PatchAt(WirePatch** patches, int count, int index) {
    if (index < 1 || index > count) return nullptr;
    WirePatch* p = patches[index - 1];
    return p && p->m_nIndex == index ? p : nullptr;
}

// (u, v) of node n of S patch P in T patch Q: its barycentric position in P's corner triangle
// over Q's corner parameters.
void TargetParameter(const KMeshNode* n, const WirePatch* P, const WirePatch* Q, double uv[3]) {
    double wA = 0, wB = 0, wC = 0;
    // The node's parameter and the corners' are in one frame of P's plane: plain 2D coordinates
    // keep weights far below 1e-8 (a long patch squeezed into a corner of its triangle) apart.
    const double* a = P->m_cornerUV[0];
    const double* b = P->m_cornerUV[1];
    const double* c = P->m_cornerUV[2];
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    const double* p = n->m_param;
    if (area > 0.0) {
        wA = ((b[0] - p[0]) * (c[1] - p[1]) - (c[0] - p[0]) * (b[1] - p[1])) / area;
        wB = ((c[0] - p[0]) * (a[1] - p[1]) - (a[0] - p[0]) * (c[1] - p[1])) / area;
    } else {
        BarycentricWeights(P->m_corners[0]->m_domainCoord, P->m_corners[1]->m_domainCoord,
                           P->m_corners[2]->m_domainCoord, n->m_domainCoord, wA, wB, wC);
    }
    wC = 1.0 - wA - wB;
    Point2(wA * Q->m_cornerUV[0][0] + wB * Q->m_cornerUV[1][0] + wC * Q->m_cornerUV[2][0],
           wA * Q->m_cornerUV[0][1] + wB * Q->m_cornerUV[1][1] + wC * Q->m_cornerUV[2][1], uv);
}

// Both edge points of the transfer: the parameter X in P of a point at distance ra from corner
// a and rb from corner b, at angles thetaA and thetaB from the directions to P's third corner.
bool TransferAcross(const WirePatch* P, const WirePatch* Q, const double param[2], const double domain[3],
                    double out[2]) {
    const KMeshNode *a, *b, *c;
    if (Q->CornerIndex(P->m_corners[0]) < 0) {
        a = P->m_corners[2];
        b = P->m_corners[1];
        c = P->m_corners[0];
    } else if (Q->CornerIndex(P->m_corners[1]) < 0) {
        a = P->m_corners[0];
        b = P->m_corners[2];
        c = P->m_corners[1];
    } else {
        a = P->m_corners[0];
        b = P->m_corners[1];
        c = P->m_corners[2];
    }
    const int ja = Q->CornerIndex(a), jb = Q->CornerIndex(b);
    if (ja < 0 || jb < 0) return false;
    const double thetaA = (CornerAngleDegrees(a->m_coord, c->m_coord, b->m_coord) +
                           CornerAngleDegrees(a->m_coord, domain, b->m_coord)) /
                          kDegreesPerRadian;
    const double thetaB = (CornerAngleDegrees(b->m_coord, c->m_coord, a->m_coord) +
                           CornerAngleDegrees(b->m_coord, domain, a->m_coord)) /
                          kDegreesPerRadian;
    const double ra = std::hypot(param[0] - Q->m_cornerUV[ja][0], param[1] - Q->m_cornerUV[ja][1]);
    const double rb = std::hypot(param[0] - Q->m_cornerUV[jb][0], param[1] - Q->m_cornerUV[jb][1]);
    const double* pa = P->m_cornerUV[P->CornerIndex(a)];
    const double* pb = P->m_cornerUV[P->CornerIndex(b)];
    const double* pc = P->m_cornerUV[P->CornerIndex(c)];
    const double ca[2] = {pc[0] - pa[0], pc[1] - pa[1]};
    const double cb[2] = {pc[0] - pb[0], pc[1] - pb[1]};
    double row0[2] = {ca[0], ca[1]};
    double row1[2] = {cb[0], cb[1]};
    double* A[2] = {row0, row1};
    double rhs[2] = {std::hypot(ca[0], ca[1]) * ra * std::cos(thetaA) + ca[0] * pa[0] + ca[1] * pa[1],
                     std::hypot(cb[0], cb[1]) * rb * std::cos(thetaB) + cb[0] * pb[0] + cb[1] * pb[1]};
    if (!Solve2x2(A, rhs) || !std::isfinite(rhs[0]) || !std::isfinite(rhs[1])) return false;
    out[0] = rhs[0];
    out[1] = rhs[1];
    return true;
}

}  // namespace

bool TransferParameterPoint(const WirePatch* P, const WirePatch* Q, const double param[2],
                            const double domain[3], double out[2], const WirePatch* via) {
    out[0] = param[0];
    out[1] = param[1];
    if (!HasCorners(P) || !HasCorners(Q)) return false;
    if (SharedCorners(P, Q) >= 2) return TransferAcross(P, Q, param, domain, out);
    // Around a corner the two patches only touch: go through the patch between them.
    if (!HasCorners(via) || SharedCorners(via, P) < 2 || SharedCorners(via, Q) < 2) return false;
    double mid[2];
    if (!TransferAcross(via, Q, param, domain, mid)) return false;
    CornerFrame frame;
    if (!frame.Set(via->m_corners[0]->m_coord, via->m_corners[1]->m_coord, via->m_corners[2]->m_coord))
        return false;
    double midDomain[3];
    frame.PointFromCornerFrame(mid[0], mid[1], midDomain);
    return TransferAcross(P, via, mid, midDomain, out);
}

void PatchMapping::TransferParameter(const WirePatch* P, const WirePatch* Q, const KMeshNode* n,
                                     double out[2]) {
    TransferParameterPoint(P, Q, n->m_param, n->m_domainCoord, out);
}

void PatchMapping::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ConsolePrintV(m_stats.errorLines, format, args);
    va_end(args);
}

void PatchMapping::SetCornersAndStraighten(WirePatch* patch) {
    if (!patch) return;
    for (KMeshNode*& c : patch->m_corners) c = nullptr;
    int found = 0;
    const KMeshNode* last = nullptr;
    for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
        for (KMeshEdge* e : WalkEdges(curve, patch)) {
            KMeshNode *from, *to;
            WalkEnds(curve, patch, e, from, to);
            for (KMeshNode* n : {from, to})
                if (found < 3 && IsFeature(n) && n != last) {
                    patch->m_corners[found++] = n;
                    last = n;
                }
        }
    }

    // Boundary nodes on the straight segments between the feature points, by arc length.
    ForEachCurveStretchNode(
        patch,
        [](KMeshNode* p0, KMeshNode* p1) {
            std::copy(p0->m_sourceCoord, p0->m_sourceCoord + 3, p0->m_domainCoord);
            std::copy(p1->m_sourceCoord, p1->m_sourceCoord + 3, p1->m_domainCoord);
        },
        [](KMeshNode* node, const KMeshNode* p0, const KMeshNode* p1, double t) {
            for (int c = 0; c < 3; ++c)
                node->m_domainCoord[c] =
                    p0->m_sourceCoord[c] + t * (p1->m_sourceCoord[c] - p0->m_sourceCoord[c]);
        });
}

void PatchMapping::MatchPatches(WireCollection* tCollection, const ZolObList& sList, ZolObList& tList) {
    if (!tCollection) return;
    std::vector<WirePatch*> candidates;
    for (WirePatch* p : Items<WirePatch>(*tCollection->m_wirePatchList)) candidates.push_back(p);
    std::vector<char> used(candidates.size(), 0);
    for (WirePatch* sp : Items<WirePatch>(sList)) {
        if (!HasCorners(sp)) continue;
        const int a[3] = {sp->m_corners[0]->m_nFeatureIndex, sp->m_corners[1]->m_nFeatureIndex,
                          sp->m_corners[2]->m_nFeatureIndex};
        for (size_t ti = 0; ti < candidates.size(); ++ti) {
            WirePatch* tp = candidates[ti];
            if (used[ti] || !HasCorners(tp)) continue;
            // Same corners in the same cyclic order: a rotation of T's corners gives S's.
            const int b[3] = {tp->m_corners[0]->m_nFeatureIndex, tp->m_corners[1]->m_nFeatureIndex,
                              tp->m_corners[2]->m_nFeatureIndex};
            const int rotation = CyclicRotation(a, b, 3);
            if (rotation < 0) continue;
            used[ti] = 1;
            tp->m_nIndex = sp->m_nIndex;
            for (WireNode* w : Items<WireNode>(*tp->m_wireNodeList)) w->m_nPatchIndex = tp->m_nIndex;
            KMeshNode* old[3] = {tp->m_corners[0], tp->m_corners[1], tp->m_corners[2]};
            for (int j = 0; j < 3; ++j) tp->m_corners[j] = old[(rotation + j) % 3];

            // Curve k is the curve whose walk starts at corner k; the rest keep their order.
            std::vector<WireBndCurve*> curves, ordered;
            for (WireBndCurve* c : Items<WireBndCurve>(*tp->m_bndCurveList)) curves.push_back(c);
            std::vector<char> taken(curves.size(), 0);
            for (int k = 0; k < 3; ++k) {
                int pick = -1;
                for (size_t ci = 0; ci < curves.size() && pick < 0; ++ci) {
                    if (taken[ci] || curves[ci]->m_edgeList->IsEmpty()) continue;
                    KMeshNode *from, *to;
                    WalkEnds(curves[ci], tp, FirstWalkEdge(curves[ci], tp), from, to);
                    if (from == tp->m_corners[k]) pick = static_cast<int>(ci);
                }
                for (size_t ci = 0; ci < curves.size() && pick < 0; ++ci) {
                    if (taken[ci] || curves[ci]->m_edgeList->IsEmpty()) continue;
                    if (FirstWalkEdge(curves[ci], tp)->HasNode(tp->m_corners[k])) pick = static_cast<int>(ci);
                }
                if (pick < 0) continue;
                taken[pick] = 1;
                ordered.push_back(curves[pick]);
            }
            for (size_t ci = 0; ci < curves.size(); ++ci)
                if (!taken[ci]) ordered.push_back(curves[ci]);
            tp->m_bndCurveList->RemoveAll();
            for (WireBndCurve* c : ordered) tp->m_bndCurveList->AddTail(c);
            tList.AddTail(tp);
            break;
        }
    }
}

void PatchMapping::InitPatchNodes(const ZolObList& patches) {
    for (WirePatch* patch : Items<WirePatch>(patches)) {
        double mean[3] = {0, 0, 0};
        int count = 0;
        for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList)) {
            w->m_pNode->m_bFixed = 1;
            for (int c = 0; c < 3; ++c) mean[c] += w->m_pNode->m_coord[c];
            ++count;
        }
        if (count > 0)
            for (double& c : mean) c /= count;
        for (KMeshNode* n : Items<KMeshNode>(*patch->m_nodeList))
            if (!n->m_bFixed) std::copy(mean, mean + 3, n->m_domainCoord);
    }
}

void PatchMapping::FillCornerParameters(WirePatch** patches, int count, bool reportSame) {
    int notCarried = 0;
    for (int i = 0; i < count; ++i) {
        WirePatch* P = patches[i];
        if (!HasCorners(P)) continue;
        for (KMeshFace* f : Items<KMeshFace>(*P->m_faceList)) {
            KeepProgressAlive();
            f->EnsureCornerArrays();
            const int corners = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
            for (int k = 1; k <= corners; ++k) {
                const KMeshNode* n = f->GetNode(k);
                if (!n) continue;
                double uv[2] = {n->m_param[0], n->m_param[1]};
                if (IsFeature(n)) {
                    const int j = P->CornerIndex(n);
                    if (j >= 0) {
                        uv[0] = P->m_cornerUV[j][0];
                        uv[1] = P->m_cornerUV[j][1];
                    } else {
                        ++notCarried;
                    }
                } else if (n->m_nIdentifiedPatchIndex != i + 1) {
                    const WirePatch* Q = PatchAt(patches, count, n->m_nIdentifiedPatchIndex);
                    // A face copied here from another patch reaches the far patches through it.
                    const WirePatch* via =
                        f->m_nRegion != P->m_nIndex ? PatchAt(patches, count, f->m_nRegion) : nullptr;
                    if (!Q || !TransferParameterPoint(P, Q, n->m_param, n->m_domainCoord, uv, via))
                        ++notCarried;
                }
                f->m_cornerU[k - 1] = uv[0];
                f->m_cornerV[k - 1] = uv[1];
                if (!reportSame) continue;
                for (int e = 1; e < k; ++e)
                    if (f->m_cornerU[e - 1] == uv[0] && f->m_cornerV[e - 1] == uv[1])
                        Print("same position %d and %d\n", f->GetNode(e)->m_nIndex, n->m_nIndex);
            }
        }
    }
    if (notCarried > 0)
        Print("WARNING: %d face corners could not be carried into the patch of their face\n", notCarried);
}

int PatchMapping::MapNodes(WirePatch** sPatches, WirePatch** tPatches, int count) {
    struct Failed {
        KMeshNode* node;
        const WirePatch* Q;
        double uv[3];
    };
    std::vector<Failed> failed;
    for (int i = 0; i < count; ++i) {
        ReportProgress("Mapping nodes", static_cast<double>(i) / count);
        WirePatch* P = sPatches[i];
        WirePatch* Q = tPatches[i];
        if (!HasCorners(P) || !HasCorners(Q)) continue;
        for (int j = 0; j < 3; ++j) {
            std::copy(Q->m_corners[j]->m_sourceCoord, Q->m_corners[j]->m_sourceCoord + 3,
                      P->m_corners[j]->m_mappedCoord);
            m_imaged.insert(P->m_corners[j]);
        }
        for (KMeshNode* n : Items<KMeshNode>(*P->m_nodeList)) {
            if (IsFeature(n)) continue;
            double uv[3];
            TargetParameter(n, P, Q, uv);
            if (LocateInGrid(Q, uv, n->m_mappedCoord)) {
                m_imaged.insert(n);
                continue;
            }
            Print("Processing failed at Node %d on WirePatch %d\n", n->m_nIndex, i + 1);
            failed.push_back({n, Q, {uv[0], uv[1], uv[2]}});
        }
    }
    Print("Total failed cased number %d\n", static_cast<int>(failed.size()));
    m_stats.failedNodes += static_cast<int>(failed.size());
    // A node must not keep an image from an earlier run: the nearest face of its patch is the
    // closest the map can say.
    for (Failed& f : failed) {
        if (NearestFacePoint(f.Q, f.uv, f.node->m_mappedCoord)) {
            ++m_stats.nearestFaceNodes;
            m_imaged.insert(f.node);
        }
    }
    return static_cast<int>(failed.size());
}

bool PatchMapping::BuildAndMap(KMeshPatch* meshS, KMeshPatch* meshT) {
    m_stats = MappingStats();
    m_imaged.clear();
    if (!meshS || !meshT) return false;
    const bool mapped = Run(meshS, meshT);
    m_stats.completed = mapped && m_stats.unmappedNodes == 0;
    return mapped;
}

bool PatchMapping::Run(KMeshPatch* meshS, KMeshPatch* meshT) {
    KMeshPatch* meshes[2] = {meshS, meshT};
    auto start = Clock::now();
    ReportProgress("Building the patches", 0.0);
    for (KMeshPatch* mesh : meshes)
        for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
            std::copy(n->m_coord, n->m_coord + 3, n->m_sourceCoord);

    // Destroyed in reverse order: the networks (which list the extra faces) before the faces.
    struct FaceOwner {
        ZolObList list;
        ~FaceOwner() {
            while (ZolObject* o = list.RemoveHead()) delete static_cast<KMeshFace*>(o);
        }
    } extraFaces[2];
    WirePatchConstruction construction[2];
    WireLinkCleaner cleaner(meshes);
    ZolObList lists[2];  // S patches in S order, T patches in matching order

    for (int m = 0; m < 2; ++m) {
        KMeshPatch* mesh = meshes[m];
        if (m > 0) ReportProgress("Building the patches", 0.5);
        PrepareForWireNetwork(mesh, PathEdgeFlag::BaseDomainEdge);
        construction[m].Construct(mesh);
        WireCollection* collection = construction[m].m_pWireCollection;
        if (!collection) continue;
        m_stats.patchCount[m] = collection->m_wirePatchList->GetCount();
        for (WirePatch* patch : Items<WirePatch>(*collection->m_wirePatchList)) {
            if (m == 0) lists[0].AddTail(patch);
            SetCornersAndStraighten(patch);
            if (patch->m_bndCurveList->GetCount() > 3) {
                Print("ERROR(>3 boundary): patch %d : ", patch->m_nIndex);
                for (const KMeshNode* c : patch->m_corners)
                    std::printf("%d ", c ? c->m_nFeatureIndex + 1 : 0);
                std::printf("\n");
            }
        }
    }
    if (ProgressCancelled()) return false;
    MatchPatches(construction[1].m_pWireCollection, lists[0], lists[1]);
    if (lists[0].GetCount() != lists[1].GetCount() || lists[0].IsEmpty()) {
        Print("ERROR: patches mismatch!\n");
        m_stats.networkSeconds = Since(start);
        return false;
    }
    const int count = lists[0].GetCount();

    for (KMeshPatch* mesh : meshes)
        for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->m_bFixed = 0;
    for (int m = 0; m < 2; ++m) {
        InitPatchNodes(lists[m]);
        for (WirePatch* patch : Items<WirePatch>(lists[m]))
            for (KMeshFace* f : Items<KMeshFace>(*patch->m_faceList)) f->m_nRegion = patch->m_nIndex;
    }
    m_stats.networkSeconds = Since(start);

    start = Clock::now();
    ShapePreserveParameterization parameterization;
    for (ZolObList& list : lists) parameterization.Parameterize(&list);
    m_stats.parameterizeSeconds = Since(start);
    if (ProgressCancelled()) return false;

    start = Clock::now();
    std::vector<WirePatch*> arrays[2];
    for (int m = 0; m < 2; ++m)
        for (WirePatch* patch : Items<WirePatch>(lists[m])) arrays[m].push_back(patch);
    for (int m = 0; m < 2; ++m) {
        SmoothingResult result;
        Smoothing_4_2(arrays[m].data(), count, meshes[m], &extraFaces[m].list, &result);
        m_stats.smoothingPasses[m] = result.passes;
        m_stats.smoothingMoves[m] = result.moves;
        m_stats.errorLines += result.errors;
    }
    m_stats.smoothingSeconds = Since(start);
    if (ProgressCancelled()) return false;

    start = Clock::now();
    for (int m = 0; m < 2; ++m) {
        for (KMeshNode* n : Items<KMeshNode>(meshes[m]->m_nodeList)) n->m_bIncluded = 0;
        FillCornerParameters(arrays[m].data(), count, m == 0);
    }
    for (WirePatch* patch : arrays[1]) patch->BuildGrid();
    MapNodes(arrays[0].data(), arrays[1].data(), count);
    GiveEveryNodeAnImage(meshS);
    RelaxFoldedImages(meshS, meshT);
    m_stats.mappingSeconds = Since(start);
    return true;
}

// Nodes that no patch placed take the image of the nearest node (along the edges) that has one.
void PatchMapping::GiveEveryNodeAnImage(KMeshPatch* meshS) {
    const NeighbourImages r = GiveImagesFromNeighbours(meshS, m_imaged);
    m_stats.neighbourNodes += r.given;
    m_stats.unmappedNodes += r.left;
    if (m_stats.unmappedNodes > 0)
        Print("ERROR: %d nodes of model 1 have no image on model 2\n", m_stats.unmappedNodes);
}

PatchMapping::PatchMapping() = default;
PatchMapping::~PatchMapping() = default;

void PatchMapping::RelaxFoldedImages(KMeshPatch* meshS, KMeshPatch* meshT) {
    constexpr int kMaxRounds = 60;
    constexpr const char* kStage = "Relaxing folded images";
    ReportProgress(kStage, 0.0);
    m_locatorT = std::make_unique<SurfaceLocator>(*meshT);
    SurfaceLocator& locator = *m_locatorT;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (KMeshNode* n : Items<KMeshNode>(meshT->m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    const double diag2 = (hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                         (hi[2] - lo[2]) * (hi[2] - lo[2]);

    // The triangles whose images are watched: the faces of S as refined (what the morph shows)
    // first, then the triangles of S as it was read (what the final result is made of) that the
    // paths split, where the caller gave them.
    struct Watched {
        KMeshNode* corner[3];
        bool refined;
    };
    std::vector<Watched> tris;
    auto key = [](KMeshNode* a, KMeshNode* b, KMeshNode* c) {
        std::array<KMeshNode*, 3> k{a, b, c};
        std::sort(k.begin(), k.end());
        return k;
    };
    struct KeyHash {
        size_t operator()(const std::array<KMeshNode*, 3>& k) const {
            size_t h = 0;
            for (KMeshNode* n : k) h = h * 1000003u ^ std::hash<KMeshNode*>()(n);
            return h;
        }
    };
    std::unordered_set<std::array<KMeshNode*, 3>, KeyHash> refinedKeys;
    for (KMeshFace* f : Items<KMeshFace>(meshS->m_faceList)) {
        KeepProgressAlive();
        if (f->m_nEdgeNum == 3 && f->GetNode(1) && f->GetNode(2) && f->GetNode(3)) {
            tris.push_back({{f->GetNode(1), f->GetNode(2), f->GetNode(3)}, true});
            refinedKeys.insert(key(f->GetNode(1), f->GetNode(2), f->GetNode(3)));
        }
    }
    std::unordered_map<const KMeshNode*, std::vector<int>> trisAt;
    for (const auto& t : m_sourceTriangles) {
        KeepProgressAlive();
        if (t[0] && t[1] && t[2] && t[0]->m_pPatch == meshS && t[1]->m_pPatch == meshS &&
            t[2]->m_pPatch == meshS && !refinedKeys.count(key(t[0], t[1], t[2])))
            tris.push_back({{t[0], t[1], t[2]}, false});
    }
    for (int i = 0; i < static_cast<int>(tris.size()); ++i)
        for (KMeshNode* c : tris[i].corner) trisAt[c].push_back(i);

    // Where on T each triangle's centre was last found: the next query starts there.
    std::vector<int> triHint(tris.size(), -1);
    // 1 when the image of triangle i faces against T where it lands or has (almost) no area.
    auto bad = [&](int i) {
        const double* a = tris[i].corner[0]->m_mappedCoord;
        const double* b = tris[i].corner[1]->m_mappedCoord;
        const double* c = tris[i].corner[2]->m_mappedCoord;
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                     v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len >= 2e-12 * diag2)) return 1;
        const double centre[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                  (a[2] + b[2] + c[2]) / 3};
        double point[3], normal[3];
        if (!locator.Nearest(centre, point, normal, &triHint[i])) return 0;
        return n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0.0 ? 1 : 0;
    };
    static const std::vector<int> kNone;
    auto around = [&](const KMeshNode* v) -> const std::vector<int>& {
        auto it = trisAt.find(v);
        return it == trisAt.end() ? kNone : it->second;
    };
    // The judgements of the triangles of ring (a node's, as around gives them), into judged in
    // that order; returns how many are bad. Stops, with judged incomplete, once that many are
    // bad: a target no better than that is not taken.
    auto badAround = [&](const std::vector<int>& ring, std::vector<char>& judged, int enough) {
        judged.clear();
        int count = 0;
        for (int i : ring) {
            judged.push_back(static_cast<char>(bad(i)));
            count += judged.back();
            if (count >= enough) break;
        }
        return count;
    };
    // The judgements of the last target tried and of the best one: a node that moves to its best
    // target keeps the judgements made there instead of asking the surface again.
    std::vector<char> triedBad, bestBad;
    // Only triangles around moved images change, so the folded set is kept up to date from them.
    std::vector<char> isFolded(tris.size(), 0);
    std::unordered_set<int> folded;
    auto refinedFolds = [&] {
        int count = 0;
        for (int i : folded) count += tris[i].refined ? 1 : 0;
        return count;
    };
    for (int i = 0; i < static_cast<int>(tris.size()); ++i) {
        KeepProgressAlive();
        if (bad(i)) {
            isFolded[i] = 1;
            folded.insert(i);
        }
    }
    m_stats.foldedBefore = m_stats.foldedAfter = refinedFolds();
    std::vector<KMeshNode*> candidates;
    std::unordered_set<const KMeshNode*> listed, moved;
    // How many edge rings around the folds are smoothed: one to start with, one more whenever a
    // round mends less than a twentieth of the folds it found (a squeezed region needs room from
    // further out, and small steps on large meshes cost many rounds).
    constexpr int kMaxRings = 4;
    int rings = 1;
    bool stopped = false;  // the user asked to stop: the images stay as far as they got
    for (int round = 0; round < kMaxRounds && !folded.empty() && !stopped; ++round) {
        const size_t foldsBefore = folded.size();
        candidates.clear();
        listed.clear();
        // The corners of the folded triangles and the rings around them.
        std::vector<KMeshNode*> front;
        for (int i : folded)
            for (KMeshNode* n : tris[i].corner)
                if (listed.insert(n).second) front.push_back(n);
        std::vector<KMeshNode*> reached = front;
        for (int ring = 0; ring < rings; ++ring) {
            std::vector<KMeshNode*> next;
            for (KMeshNode* n : front)
                for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList)) {
                    KMeshNode* r = e->GetOtherNode(n);
                    if (r && listed.insert(r).second) next.push_back(r);
                }
            reached.insert(reached.end(), next.begin(), next.end());
            front.swap(next);
        }
        for (KMeshNode* n : reached)
            if (!IsFeature(n)) candidates.push_back(n);
        // Deterministic order whatever the set's.
        std::sort(candidates.begin(), candidates.end(),
                  [](const KMeshNode* a, const KMeshNode* b) { return a->m_nIndex < b->m_nIndex; });
        for (KMeshNode* v : candidates) {
            if (!ReportProgress(kStage, static_cast<double>(round) / kMaxRounds)) {
                stopped = true;
                break;
            }
            double mean[3] = {0, 0, 0};
            int count = 0;
            for (KMeshEdge* e : Items<KMeshEdge>(v->m_edgeList)) {
                const KMeshNode* r = e->GetOtherNode(v);
                for (int c = 0; c < 3; ++c) mean[c] += r->m_mappedCoord[c];
                ++count;
            }
            if (count == 0) continue;
            for (double& c : mean) c /= count;
            const std::vector<int>& ring = around(v);
            // The folded set is up to date, so the count before the move needs no new queries.
            int before = 0;
            for (int i : ring) before += isFolded[i];
            double old[3];
            std::copy(v->m_mappedCoord, v->m_mappedCoord + 3, old);
            // Where the image may go, each point taken onto model 2: the mean of the neighbours'
            // images first; for a node at a fold that the mean does not mend, also shorter steps
            // toward it and the centres of its triangles' images.
            int best = before + 1;  // not worse around the node is good enough for the mean
            double bestPoint[3];
            int targetHint = ring.empty() ? -1 : triHint[ring.front()];
            auto tryTarget = [&](const double target[3]) {
                double point[3], normal[3];
                if (!locator.Nearest(target, point, normal, &targetHint)) return;
                std::copy(point, point + 3, v->m_mappedCoord);
                const int after = badAround(ring, triedBad, best);
                if (after < best) {
                    best = after;
                    std::copy(point, point + 3, bestPoint);
                    bestBad.swap(triedBad);
                }
            };
            tryTarget(mean);
            if (before > 0 && best >= before) {
                for (double t : {0.5, 0.25}) {
                    const double step[3] = {old[0] + t * (mean[0] - old[0]), old[1] + t * (mean[1] - old[1]),
                                            old[2] + t * (mean[2] - old[2])};
                    tryTarget(step);
                }
                for (int i : ring) {
                    double centre[3] = {0, 0, 0};
                    for (const KMeshNode* n : tris[i].corner) {
                        const double* x = n == v ? old : n->m_mappedCoord;
                        for (int c = 0; c < 3; ++c) centre[c] += x[c] / 3;
                    }
                    tryTarget(centre);
                }
            }
            // Not worse around the node: a move that only smooths lets its neighbours improve next.
            if (best <= before) {
                std::copy(bestPoint, bestPoint + 3, v->m_mappedCoord);
                moved.insert(v);
                for (size_t j = 0; j < ring.size(); ++j) {
                    const int i = ring[j];
                    isFolded[i] = bestBad[j];
                    if (isFolded[i])
                        folded.insert(i);
                    else
                        folded.erase(i);
                }
            } else {
                std::copy(old, old + 3, v->m_mappedCoord);
            }
        }
        m_stats.foldedAfter = refinedFolds();
        if (folded.size() * 20 > foldsBefore * 19) {
            if (rings == kMaxRings) break;
            ++rings;
        }
    }
    m_stats.relaxedNodes = static_cast<int>(moved.size());
    if (m_stats.foldedBefore > 0)
        Print("Folded triangles of the map: %d, after relaxing %d images on model 2: %d\n",
              m_stats.foldedBefore, m_stats.relaxedNodes, m_stats.foldedAfter);
}
