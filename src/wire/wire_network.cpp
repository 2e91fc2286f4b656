/*
 * Splits a mesh into regions of faces bounded by edges marked included, then builds one wire patch
 * per region holding its faces, edges and nodes. Each patch's boundary is walked into curves split
 * at corner nodes, and each patch gets wire nodes that carry the summed corner angle of a boundary
 * node in that region. Construct sets the order: regions are reset, flood-filled, sorted into
 * patches and curves, then turned into wire nodes. The passes share state kept on the mesh itself:
 * each face's m_nRegion, each edge's m_bVisited, m_curveList and m_bCurveForward, and each node's
 * m_bJunction and m_linkList. A patch can also bucket its faces into a uniform grid over their
 * corner coordinates for lookups by cell.
 */
#include "wire/wire_network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "kernel/progress.h"

namespace {

// Deletes each WireNode while emptying the list; the list object itself stays for the caller to
// delete.
void DeleteWireNodes(ZolObList* list) {
    while (ZolObject* o = list->RemoveHead()) delete static_cast<WireNode*>(o);
}

// Angle at node p between the directions to prev and next, by the law of cosines.
double AngleAt(const KMeshNode* p, const KMeshNode* prev, const KMeshNode* next) {
    // A missing neighbour gives an angle of 0.
    if (!p || !prev || !next) return 0.0;
    const double a = NodeDistance(p, prev), b = NodeDistance(p, next), c = NodeDistance(prev, next);
    // Written as a negated comparison so that a zero-length side or a NaN distance both return 0
    // instead of dividing by zero.
    if (!(a * b > 0.0)) return 0.0;
    // Rounding can push the cosine just outside [-1, 1], where acos would give NaN. For example a
    // = b = 1 and c = √2 give a cosine of 0 and an angle of π/2.
    const double cosine = std::clamp((a * a + b * b - c * c) / (2.0 * a * b), -1.0, 1.0);
    return std::acos(cosine);
}

double CornerAngleFromPositions(const KMeshFace* f, int k) {
    const int n = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
    // Corner k is 1-based and its neighbours wrap around; in a triangle, k = 1 uses node 3 as prev
    // and node 2 as next, while k = 3 uses nodes 2 and 1.
    return AngleAt(f->GetNode(k), f->GetNode(k == 1 ? n : k - 1), f->GetNode(k == n ? 1 : k + 1));
}

// Counted per node in BuildWirePatches to decide whether the node is a junction.
bool IsNetworkEdge(const KMeshEdge* e) { return e->m_bBoundary || e->m_bBaseDomainEdge || e->m_bPathEdge; }

// Boundary loops are cut into separate curves at these nodes.
bool IsCorner(const KMeshNode* n) { return n->m_bJunction || n->m_nFeatureIndex >= 0; }

bool InRegion(const KMeshFace* f, int r) { return f && f->m_nRegion == r; }

// Grid cell of x in [lo, hi] along one axis, truncated toward zero and kept inside the grid.
int GridCell(double x, double lo, double hi, int size) {
    // An empty, inverted or NaN range puts everything in cell 0.
    const double range = hi - lo;
    if (!(range > 0.0)) return 0;
    // With size 100, lo 0 and hi 1, x = 0.5 gives t = 49.5 and cell 49, while x = 1 gives cell 99.
    const double t = (size - 1) * (x - lo) / range;
    if (!std::isfinite(t)) return 0;
    return std::clamp(static_cast<int>(t), 0, size - 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

WireBndCurve::WireBndCurve() : m_edgeList(new ZolObList) {}

// Frees only the list, since the edges it holds belong to the mesh.
WireBndCurve::~WireBndCurve() { delete m_edgeList; }

double WireBndCurve::GetLength() {
    // A negative m_length means the length has not been computed yet; once summed, the value is
    // returned without summing again.
    if (m_length < 0.0) {
        double sum = 0.0;
        for (KMeshEdge* e : Items<KMeshEdge>(*m_edgeList)) sum += e->GetLength();
        m_length = sum;
    }
    return m_length;
}

WirePatch::WirePatch()
    : m_bndCurveList(new ZolObList),
      m_faceList(new ZolObList),
      m_edgeList(new ZolObList),
      m_nodeList(new ZolObList),
      m_wireNodeList(new ZolObList),
      m_cornerNodeList(new ZolObList) {}

WirePatch::~WirePatch() {
    // The patch's wire nodes are deleted first. The other lists hold curves, faces, edges and
    // nodes owned elsewhere, so only the list objects are deleted.
    DeleteWireNodes(m_wireNodeList);
    delete m_bndCurveList;
    delete m_faceList;
    delete m_edgeList;
    delete m_nodeList;
    delete m_wireNodeList;
    delete m_cornerNodeList;
}

// Computes each face's box from its corner coordinates and the bounds over all faces, then buckets
// faces into a 100 by 100 grid. Each face goes into every cell its box covers, stored as one
// offset array plus flat face and order arrays.
void WirePatch::BuildGrid() {
    constexpr int kSize = 100;
    m_nGridSize = kSize;
    // Sentinels that the first face with corners replaces; if no face has any, min stays above max
    // and the grid is marked not finite below.
    m_uMin = m_vMin = 1e32;
    m_uMax = m_vMax = -1e32;
    m_bGridFinite = true;
    for (KMeshFace* f : Items<KMeshFace>(*m_faceList)) {
        KeepProgressAlive();
        // The corner coordinate arrays must exist before they are read.
        f->EnsureCornerArrays();
        double box[4] = {1e32, 1e32, -1e32, -1e32};
        const int n = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
        for (int k = 0; k < n; ++k) {
            // A non-finite corner only clears the flag; the box is still computed from it.
            if (!std::isfinite(f->m_cornerU[k]) || !std::isfinite(f->m_cornerV[k])) m_bGridFinite = false;
            box[0] = std::min(box[0], f->m_cornerU[k]);
            box[1] = std::min(box[1], f->m_cornerV[k]);
            box[2] = std::max(box[2], f->m_cornerU[k]);
            box[3] = std::max(box[3], f->m_cornerV[k]);
        }
        std::copy(box, box + 4, f->m_uvBox);
        // A face without edges keeps the sentinel box and does not widen the overall bounds.
        if (n == 0) continue;
        m_uMin = std::min(m_uMin, box[0]);
        m_vMin = std::min(m_vMin, box[1]);
        m_uMax = std::max(m_uMax, box[2]);
        m_vMax = std::max(m_vMax, box[3]);
    }
    // Two passes over the faces, counting then filling, keep each cell in face-list order.
    if (!(m_uMin <= m_uMax && m_vMin <= m_vMax && std::isfinite(m_uMax - m_uMin) &&
          std::isfinite(m_vMax - m_vMin)))
        m_bGridFinite = false;
    struct Span {
        KMeshFace* f;
        int order, a0, a1, b0, b1;
    };
    std::vector<Span> spans;
    spans.reserve(static_cast<size_t>(m_faceList->GetCount()));
    // Counts are stored one slot ahead, at c + 1, so the prefix sum turns them into offsets: cell
    // c spans [start[c], start[c + 1]).
    std::vector<int> start(kSize * kSize + 1, 0);
    // order is the face's 0-based position in the face list, skipped faces included, so it matches
    // the list index.
    int order = -1;
    for (KMeshFace* f : Items<KMeshFace>(*m_faceList)) {
        KeepProgressAlive();
        ++order;
        if (f->m_nEdgeNum <= 0) continue;
        // a0..a1 are the u cells and b0..b1 the v cells. With u from 0 to 1, a box spanning u 0.2
        // to 0.3 gets cells 19 (from 19.8) to 29 (from 29.7).
        const Span s = {f, order, GridCell(f->m_uvBox[0], m_uMin, m_uMax, kSize),
                        GridCell(f->m_uvBox[2], m_uMin, m_uMax, kSize),
                        GridCell(f->m_uvBox[1], m_vMin, m_vMax, kSize),
                        GridCell(f->m_uvBox[3], m_vMin, m_vMax, kSize)};
        spans.push_back(s);
        for (int a = s.a0; a <= s.a1; ++a)
            for (int b = s.b0; b <= s.b1; ++b) ++start[a * kSize + b + 1];
    }
    // Per-cell counts 0, 2, 1 become the offsets 0, 0, 2, 3.
    for (int c = 0; c < kSize * kSize; ++c) start[c + 1] += start[c];
    m_gridFaces.assign(static_cast<size_t>(start[kSize * kSize]), nullptr);
    m_gridOrder.assign(m_gridFaces.size(), 0);
    // Holds the next write slot of each cell. The second pass walks spans in face-list order, so
    // each cell stays in that order.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (const Span& s : spans)
        for (int a = s.a0; a <= s.a1; ++a)
            for (int b = s.b0; b <= s.b1; ++b) {
                const int at = fill[a * kSize + b]++;
                m_gridFaces[at] = s.f;
                m_gridOrder[at] = s.order;
            }
    // The offsets are installed last; a non-empty m_gridStart is what the accessors take as a
    // built grid.
    m_gridStart.swap(start);
}

// Faces overlapping cell (a, b) in face-list order, entry by entry parallel to GetGridCellOrder;
// empty when the grid is not built or a cell index is out of range.
std::span<KMeshFace* const> WirePatch::GetGridCell(int a, int b) const {
    if (m_gridStart.empty() || a < 0 || b < 0 || a >= m_nGridSize || b >= m_nGridSize) return {};
    const int c = a * m_nGridSize + b;
    return {m_gridFaces.data() + m_gridStart[c], m_gridFaces.data() + m_gridStart[c + 1]};
}

// Face-list positions of the same entries as GetGridCell.
std::span<const int> WirePatch::GetGridCellOrder(int a, int b) const {
    if (m_gridStart.empty() || a < 0 || b < 0 || a >= m_nGridSize || b >= m_nGridSize) return {};
    const int c = a * m_nGridSize + b;
    return {m_gridOrder.data() + m_gridStart[c], m_gridOrder.data() + m_gridStart[c + 1]};
}

WireCollection::WireCollection() : m_bndCurveList(new ZolObList), m_wirePatchList(new ZolObList) {}

// The collection owns its curves and patches, and each patch destructor frees that patch's wire
// nodes.
WireCollection::~WireCollection() {
    while (ZolObject* o = m_bndCurveList->RemoveHead()) delete static_cast<WireBndCurve*>(o);
    while (ZolObject* o = m_wirePatchList->RemoveHead()) delete static_cast<WirePatch*>(o);
    delete m_bndCurveList;
    delete m_wirePatchList;
}

// ---------------------------------------------------------------------------------------------

WirePatchConstruction::~WirePatchConstruction() { delete m_pWireCollection; }

// Regions are zeroed first because FloodRegion only claims faces whose region is 0. Wire nodes are
// built even when patch building reports a failure, and that failure is what gets returned.
bool WirePatchConstruction::Construct(KMeshPatch* mesh) {
    if (!mesh) {
        std::printf("ERROR: WirePatchConstruction::Construct: no mesh\n");
        return false;
    }
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) f->m_nRegion = 0;
    // The labelling reads only the faces and the edges' included marks: the edges' curve state
    // and the nodes' junction marks are reset in the passes that sort them into the patches.
    const int regions = LabelRegions(mesh);
    const bool ok = BuildWirePatches(mesh, regions);
    BuildWireNodes(mesh);
    return ok;
}

// Each face still unlabelled starts region r = 1, 2, … and is flood-filled. Two face groups
// separated by included edges give regions 1 and 2 and return 2; an empty mesh returns 0.
int WirePatchConstruction::LabelRegions(KMeshPatch* mesh) {
    int r = 1;
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        if (f->m_nRegion != 0) continue;
        FloodRegion(f, r, nullptr);
        ++r;
    }
    return r - 1;
}

bool WirePatchConstruction::BuildWirePatches(KMeshPatch* mesh, int regionCount) {
    // The old collection is dropped here; the edge pass below clears the edges' curve lists, and
    // BuildWireNodes clears the nodes' link lists.
    delete m_pWireCollection;
    m_pWireCollection = nullptr;
    // 0 stands for no region: a null face or one whose label is out of range.
    auto regionOf = [&](const KMeshFace* f) {
        return (f && f->m_nRegion >= 1 && f->m_nRegion <= regionCount) ? f->m_nRegion : 0;
    };
    // Indexed by region number; slot 0 stays unused.
    std::vector<WirePatch*> patches(std::max(regionCount, 0) + 1, nullptr);
    if (regionCount > 0) {
        m_pWireCollection = new WireCollection;
        for (int r = 1; r <= regionCount; ++r) {
            patches[r] = new WirePatch;
            patches[r]->m_nIndex = r;
            m_pWireCollection->m_wirePatchList->AddTail(patches[r]);
        }
    }

    // Faces, edges and nodes of every region in one pass each over the mesh, in mesh order. The
    // edge pass clears the curve state, the node pass marks junctions (more than two network
    // edges), whether or not there are regions.
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        KeepProgressAlive();
        if (int r = regionOf(f)) patches[r]->m_faceList->AddTail(f);
    }
    for (KMeshEdge* e : Items<KMeshEdge>(mesh->m_edgeList)) {
        KeepProgressAlive();
        e->m_curveList.RemoveAll();
        e->m_bCurveForward = 0;
        e->m_bVisited = 0;
        const int rl = regionOf(e->m_pLeftFace), rr = regionOf(e->m_pRightFace);
        if (rl) patches[rl]->m_edgeList->AddTail(e);
        // An edge with a region on each side joins both patches, but only once when both sides are
        // the same region.
        if (rr && rr != rl) patches[rr]->m_edgeList->AddTail(e);
    }
    std::vector<int> nodeRegions;
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) {
        KeepProgressAlive();
        nodeRegions.clear();
        int networkEdges = 0;
        for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList)) {
            if (IsNetworkEdge(e)) ++networkEdges;
            for (const KMeshFace* f : {e->m_pLeftFace, e->m_pRightFace})
                if (int r = regionOf(f);
                    r && std::find(nodeRegions.begin(), nodeRegions.end(), r) == nodeRegions.end())
                    nodeRegions.push_back(r);
        }
        // Set for every node, whether or not any region exists.
        n->m_bJunction = networkEdges > 2 ? 1 : 0;
        // The node joins each distinct region around it once.
        for (int r : nodeRegions) patches[r]->m_nodeList->AddTail(n);
    }
    if (regionCount <= 0) return true;
    ZolObList* curves = m_pWireCollection->m_bndCurveList;

    bool ok = true;
    std::vector<KMeshNode*> loopNodes;
    std::vector<KMeshEdge*> loopEdges;
    std::unordered_set<const KMeshEdge*> used;
    for (int r = 1; r <= regionCount; ++r) {
        WirePatch* patch = patches[r];
        // Boundary edges: a side face missing or in another region.
        KMeshEdge* last = nullptr;
        for (KMeshEdge* e : Items<KMeshEdge>(*patch->m_edgeList)) {
            KeepProgressAlive();
            // m_bVisited is reused to mark the boundary edges of region r. An edge shared by two
            // regions is in both lists, so the mark is recomputed for each region.
            e->m_bVisited = (InRegion(e->m_pLeftFace, r) && InRegion(e->m_pRightFace, r)) ? 0 : 1;
            if (e->m_bVisited) last = e;
        }
        // A region with no boundary edge gets no curves and makes the result false.
        if (!last) {
            std::printf("WARNING: wire patch %d has no boundary loop\n", r);
            ok = false;
            continue;
        }

        // One loop with the patch on the left, through the last boundary edge met. Each edge is
        // taken once, so a pinched boundary cannot trap the walk.
        loopNodes.clear();
        loopEdges.clear();
        used.clear();
        KMeshNode* start = last->m_pStartNode;
        KMeshNode* cur = start;
        bool closed = false;
        while (cur) {
            KMeshEdge* next = nullptr;
            for (KMeshEdge* e : Items<KMeshEdge>(cur->m_edgeList)) {
                if (!e->m_bVisited || used.count(e)) continue;
                // Follows only edges that keep region r on the left: an edge taken forward with
                // its left face in r, or backward with its right face in r.
                if ((e->m_pStartNode == cur && InRegion(e->m_pLeftFace, r)) ||
                    (e->m_pEndNode == cur && InRegion(e->m_pRightFace, r))) {
                    next = e;
                    break;
                }
            }
            if (!next) break;
            used.insert(next);
            loopNodes.push_back(cur);
            loopEdges.push_back(next);
            cur = next->GetOtherNode(cur);
            if (cur == start) {
                closed = true;
                break;
            }
        }
        // A dead end leaves the patch without curves and makes the result false.
        if (!closed) {
            std::printf("WARNING: the boundary walk of wire patch %d does not close\n", r);
            ok = false;
            continue;
        }

        const int k = static_cast<int>(loopNodes.size());
        int first = -1;
        // Curves start at a corner, so the loop is traversed from the first corner found. With 4
        // nodes and a corner at index 2, the order is 2, 3, 0, 1.
        for (int i = 0; i < k && first < 0; ++i)
            if (IsCorner(loopNodes[i])) first = i;
        WireBndCurve* curve = nullptr;
        // The per-step loop below only adds curves to the patch at corners, so a cornerless loop's
        // single curve is added here.
        if (first < 0) {
            // No corner: the whole loop is one closed curve of this patch.
            curve = new WireBndCurve;
            curve->m_pLeftPatch = patch;
            curves->AddTail(curve);
            patch->m_bndCurveList->AddTail(curve);
            first = 0;
        }
        for (int step = 0; step < k; ++step) {
            const int i = (first + step) % k;
            KMeshNode* from = loopNodes[i];
            KMeshEdge* e = loopEdges[i];
            if (IsCorner(from)) {
                // An edge already holding a curve was claimed by the neighbouring region walking
                // the other way; that curve is reused, with this patch as its right side.
                if (e->m_curveList.IsEmpty()) {
                    curve = new WireBndCurve;
                    curve->m_pLeftPatch = patch;
                    curves->AddTail(curve);
                } else {
                    curve = static_cast<WireBndCurve*>(e->m_curveList.GetTail());
                    curve->m_pRightPatch = patch;
                }
                patch->m_bndCurveList->AddTail(curve);
            }
            // Already claimed edges are not added again. m_bCurveForward records whether the
            // curve, seen from its left patch, runs from the edge's start node.
            if (e->m_curveList.IsEmpty()) {
                curve->m_edgeList->AddTail(e);
                e->m_curveList.AddTail(curve);
                e->m_bCurveForward = e->m_pStartNode == from ? 1 : 0;
            }
        }
    }
    return ok;
}

// Clears every node's links, then gives each patch one wire node per curve edge, at the edge's
// first node in that patch's walking direction. The left patch takes edges in curve order; the
// right patch takes them reversed, starting from end nodes.
void WirePatchConstruction::BuildWireNodes(KMeshPatch* mesh) {
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->m_linkList.RemoveAll();
    if (!m_pWireCollection) return;
    for (WirePatch* patch : Items<WirePatch>(*m_pWireCollection->m_wirePatchList)) {
        const int g = patch->m_nIndex;
        auto addWireNode = [&](KMeshNode* node) {
            auto* w = new WireNode;
            w->m_pNode = node;
            w->m_nPatchIndex = g;
            // The sum of this region's corner angles at the node: about π at a boundary node of a
            // flat region, and π/2 at a square corner.
            double angle = 0.0;
            for (KMeshFace* f : Items<KMeshFace>(node->m_faceList))
                if (f->m_nRegion == g) angle += FaceCornerAngle(f, FaceCornerOf(f, node));
            w->m_angle = angle;
            patch->m_wireNodeList->AddTail(w);
            node->m_linkList.AddTail(w);
        };
        for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
            if (curve->m_pLeftPatch == patch) {
                for (KMeshEdge* e : Items<KMeshEdge>(*curve->m_edgeList))
                    addWireNode(e->m_bCurveForward ? e->m_pStartNode : e->m_pEndNode);
            } else {
                for (ZolPosition pos = curve->m_edgeList->GetTailPosition(); pos;) {
                    auto* e = static_cast<KMeshEdge*>(ZolObList::GetPrev(pos));
                    addWireNode(e->m_bCurveForward ? e->m_pEndNode : e->m_pStartNode);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

void ComputeCornerAngles(KMeshPatch* mesh) {
    // Caches corner k at slot k - 1. FaceCornerAngle reads this cache once it exists, so the
    // angles must be recomputed after nodes move.
    if (!mesh) return;
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        KeepProgressAlive();
        f->EnsureCornerArrays();
        const int n = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
        for (int k = 1; k <= n; ++k) f->m_cornerAngle[k - 1] = CornerAngleFromPositions(f, k);
    }
}

// k is 1-based. A null face or out-of-range k gives 0; without a cache the angle is computed from
// positions.
double FaceCornerAngle(const KMeshFace* face, int k) {
    const int n = face ? std::min(face->m_nEdgeNum, KMeshFace::kMaxEdges) : 0;
    if (k < 1 || k > n) return 0.0;
    return face->m_cornerAngle ? face->m_cornerAngle[k - 1] : CornerAngleFromPositions(face, k);
}

// The 1-based corner holding node, or 0 when the face is null or does not contain the node.
int FaceCornerOf(const KMeshFace* face, const KMeshNode* node) {
    if (!face) return 0;
    const int n = std::min(face->m_nEdgeNum, KMeshFace::kMaxEdges);
    for (int k = 1; k <= n; ++k)
        if (face->GetNode(k) == node) return k;
    return 0;
}

// Breadth-first fill across edges not marked included, so included edges bound the region. Faces
// are labelled when queued, so each is queued and listed once, in fill order. A null face, a key
// of 0 or an already labelled face does nothing.
void FloodRegion(KMeshFace* face, int key, ZolObList* list) {
    if (!face || key == 0 || face->m_nRegion != 0) return;
    std::vector<KMeshFace*> queue{face};
    face->m_nRegion = key;
    if (list) list->AddTail(face);
    for (size_t head = 0; head < queue.size(); ++head) {
        KeepProgressAlive();
        KMeshFace* f = queue[head];
        const int n = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
        for (int k = 0; k < n; ++k) {
            KMeshEdge* e = f->m_edges[k];
            if (!e || e->m_bIncluded) continue;
            // Whichever side of e is not f; it may be null on a mesh boundary.
            KMeshFace* other = e->m_pLeftFace == f ? e->m_pRightFace : e->m_pLeftFace;
            if (!other || other->m_nRegion != 0) continue;
            other->m_nRegion = key;
            if (list) list->AddTail(other);
            queue.push_back(other);
        }
    }
}
