// Geodesic distance field over model 1 by front propagation across faces (each face crossed is
// unfolded into the plane of the edge the front came through), and the path that follows the
// strip of faces the front passed to reach a node.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "crossparam/direct/direct_cross_parameterization.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"

namespace {

// Distances and edge keys start here; any value above kReached counts as not yet reached by the
// front, so every real distance must stay below kReached.
constexpr double kUnreached = 10000000.0;
constexpr double kReached = 1000000.0;

// Edge of f other than `not` that has node as an end.
KMeshEdge* FaceEdgeAt(const KMeshFace* f, const KMeshEdge* skip, const KMeshNode* node) {
    for (int i = 1; i <= f->m_nEdgeNum; ++i) {
        KMeshEdge* e = f->GetEdge(i);
        if (e && e != skip && e->HasNode(node)) return e;
    }
    return nullptr;
}

// Third corner of a triangle placed on AB from its distances to A and B, above AB (y >= 0).
void PlaceAbove(double ab, double da, double db, double& x, double& y) {
    // Law of cosines for x; h2 equals sixteen times the squared triangle area, so y is the height
    // over AB. Example: ab = 2, da = db = √2 gives x = 1, h2 = 16, y = 1. Distances that break the
    // triangle inequality give a negative h2, clamped so y becomes 0 instead of NaN.
    x = (da * da + ab * ab - db * db) / (2.0 * ab);
    const double h2 = 2.0 * da * da * ab * ab + 2.0 * db * db * ab * ab - ab * ab * ab * ab -
                      (da * da - db * db) * (da * da - db * db);
    y = std::sqrt(std::max(0.0, h2)) / (2.0 * ab);
}

// Makes strip equal to from followed by last; when both name the same list only last is appended,
// so the source is not cleared before it is copied.
void SetStrip(ZolObList& strip, const ZolObList& from, KMeshFace* last) {
    if (&strip != &from) {
        strip.RemoveAll();
        strip.AddTail(from);
    }
    strip.AddTail(last);
}

// Scratch of one field: the patch's elements by index, edge records and the heap.
struct Field {
    // Edges in list order; a popped record index i is looked up at position i-1, so edge m_nIndex
    // must match list position.
    std::vector<KMeshEdge*> edges;
    IndexArray<MQD_OBJECT> records;
    MinObjHeap* heap = nullptr;
};

}  // namespace

void DirectCrossParameterization::ComputeGeodesicField() {
    KMeshPatch* patch = m_pPatch[0];
    if (!patch) return;
    const int nodeCount = patch->GetNodeCount();
    const int edgeCount = patch->GetEdgeCount();
    std::vector<KMeshNode*> nodes = NodeIndex(0);
    // Strips and predecessor lists from an earlier field are cleared first, since SetStrip copies
    // from them.
    for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) e->m_stripList.RemoveAll();
    for (KMeshNode* n : nodes) n->m_predList.RemoveAll();

    m_distanceArray.Resize(nodeCount);
    for (int i = 1; i <= nodeCount; ++i) m_distanceArray.At(i) = kUnreached;
    m_edgeFlagArray.Resize(edgeCount);
    Field field;
    field.edges.reserve(edgeCount);
    for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) field.edges.push_back(e);
    field.records.Resize(edgeCount);
    // Record i belongs to the edge with m_nIndex i; a heap position of -1 means the edge is not
    // queued.
    for (int i = 1; i <= edgeCount; ++i) {
        MQD_OBJECT& r = field.records.At(i);
        r.m_nID = i;
        r.m_nHeapPos = -1;
        r.m_key = kUnreached;
        m_edgeFlagArray.At(i) = 0;
    }
    // Edges pop in order of m_key, the sum of their two ends' distances.
    MinObjHeap heap(edgeCount, &field.records);

    // Indices follow list positions; an element whose index disagrees is skipped, never followed.
    auto dist = [&](const KMeshNode* n) -> double& { return m_distanceArray.At(n->m_nIndex); };
    auto record = [&](const KMeshEdge* e) -> MQD_OBJECT& { return field.records.At(e->m_nIndex); };
    // An edge already in the heap is reordered after its key changed; otherwise it is inserted.
    auto queue = [&](KMeshEdge* e) {
        MQD_OBJECT& r = record(e);
        if (r.m_nHeapPos >= 0)
            heap.Update(r.m_nHeapPos);
        else
            heap.Insert(e->m_nIndex);
    };
    // Front continues into the face of e away from F.
    auto setFlagAwayFrom = [&](KMeshEdge* e, const KMeshFace* F) {
        m_edgeFlagArray.At(e->m_nIndex) = e->m_pLeftFace == F ? 1 : 0;
    };

    // Seeds and their one-rings.
    const int seedCount = m_seedArray.GetSize();
    for (int s = 1; s <= seedCount; ++s) {
        const int index = m_seedArray.At(s);
        // Seed indices outside 1..nodeCount are skipped.
        if (index < 1 || index > nodeCount) continue;
        KMeshNode* p = nodes[index - 1];
        dist(p) = 0.0;
        for (KMeshEdge* pe : Items<KMeshEdge>(p->m_edgeList)) {
            KMeshNode* f = pe->GetOtherNode(p);
            const double len = pe->GetLength();
            // A one-ring node keeps the shorter of its current distance and the edge length, so
            // shared neighbours of two seeds take the nearer seed.
            if (!(len < dist(f))) continue;
            dist(f) = len;
            for (KMeshEdge* u : Items<KMeshEdge>(f->m_edgeList)) {
                if (u->m_bIncluded) continue;
                KMeshNode* r = u->GetOtherNode(f);
                const double dr = dist(r);
                // Only edges between two reached one-ring nodes are queued; edges back to a seed
                // (distance 0) or to unreached nodes are not.
                if (dr > kReached || dr == 0.0) continue;
                record(u).m_key = dist(f) + dr;
                const bool leftHasP = u->m_pLeftFace && u->m_pLeftFace->HasNode(p);
                // The flag points the front into the face of u that does not hold p, and the strip
                // starts with the face that does.
                m_edgeFlagArray.At(u->m_nIndex) = leftHasP ? 1 : 0;
                queue(u);
                KMeshFace* pSide = leftHasP ? u->m_pLeftFace : u->m_pRightFace;
                u->m_stripList.RemoveAll();
                if (pSide) u->m_stripList.AddTail(pSide);
            }
        }
    }

    int popped = 0;
    while (heap.Pop(popped)) {
        if (popped < 1 || popped > edgeCount) continue;
        KMeshEdge* e = field.edges[popped - 1];
        field.records.At(popped).m_nHeapPos = -1;
        KMeshFace* F = m_edgeFlagArray.At(popped) == 0 ? e->m_pLeftFace : e->m_pRightFace;
        // A boundary edge has no face beyond it.
        if (!F) continue;
        KMeshNode* O = F->CornerOpposite(e);
        if (!O) {
            Print("ERROR : node is not on face!?\n");
            continue;
        }

        KMeshNode* A = e->m_pStartNode;
        KMeshNode* B = e->m_pEndNode;
        const double dA = dist(A), dB = dist(B);
        double& dO = dist(O);
        // O already lies closer than both ends of e, so no path through e can improve it.
        if (dA > dO && dB > dO) continue;
        KMeshEdge* AO = FaceEdgeAt(F, e, A);
        KMeshEdge* BO = FaceEdgeAt(F, e, B);
        if (!AO || !BO) continue;
        const double ab = e->GetLength(), ao = AO->GetLength(), bo = BO->GetLength();
        if (!(ab > 0.0)) continue;
        double ox, oy;
        if (ab > ao + bo) {
            Print("ERROR : cannot get 2D coordinate!\n");
            ox = -1.0;
            oy = -1.0;
        } else {
            PlaceAbove(ab, ao, bo, ox, oy);
        }
        // a and b are the distances to O along the edges through A and through B.
        const double a = dA + ao, b = dB + bo;

        // Source point, above AB.
        double sx = 0.0, sy = 0.0, d;
        bool fromP = false;
        double dP = 0.0;
        bool haveSource = true;
        // The source is unfolded above AB from dA and dB; O lies mirrored below AB, at (ox, -oy).
        if (ab <= dA + dB) {
            PlaceAbove(ab, dA, dB, sx, sy);
        } else {
            Print("(tv1+tv2) < edge->length\n");
            KMeshFace* G = F == e->m_pLeftFace ? e->m_pRightFace : e->m_pLeftFace;
            if (!G) {
                haveSource = false;
            } else {
                KMeshNode* P = nullptr;
                for (int i = 1; i <= G->m_nEdgeNum && !P; ++i)
                    if (KMeshNode* n = G->GetNode(i); n && n != A && n != B) P = n;
                if (!P) {
                    Print("ERROR : tmp node is not on face!?\n");
                    P = G->GetNode(G->m_nEdgeNum);
                }
                if (!P) {
                    haveSource = false;
                } else {
                    const double ap = NodeDistance(A, P), bp = NodeDistance(B, P);
                    if (ab > ap + bp) {
                        sx = ab;
                        sy = ap;
                    } else {
                        PlaceAbove(ab, ap, bp, sx, sy);
                    }
                    fromP = true;
                    dP = dist(P);
                }
            }
        }

        // The line from the source through A meets y = -oy at sx*(-oy)/sy; O at or left of that
        // point is reached via A, symmetrically via B, otherwise straight across AB. Example: ab =
        // 2, source (1,1), O at (1,-1): thresholds -1 and 3, so d = 2.
        if (!haveSource || std::fabs(sy) < 1e-7) {
            d = std::min(a, b);
        } else if (sx * (-oy) / sy >= ox) {
            d = a;
        } else if (ox >= ab + (sx - ab) * (-oy) / sy) {
            d = b;
        } else {
            d = std::sqrt((sx - ox) * (sx - ox) + (sy + oy) * (sy + oy));
        }
        if (fromP) d = std::min({a, b, dP + d});

        // Each other side of F takes a lower key if offered; a side on a path gets the key (counts
        // as reached) but is never queued or given a strip.
        if (d < dO) {
            dO = d;
            for (KMeshEdge* side : {AO, BO}) {
                const double candidate = dist(side->m_pStartNode) + dist(side->m_pEndNode);
                MQD_OBJECT& r = record(side);
                if (!(candidate < r.m_key)) continue;
                r.m_key = candidate;
                if (side->m_bIncluded) continue;
                queue(side);
                setFlagAwayFrom(side, F);
                SetStrip(side->m_stripList, e->m_stripList, F);
            }
            // O's predecessor strip is e's strip plus F, the faces crossed to reach O.
            SetStrip(O->m_predList, e->m_stripList, F);
            continue;
        }

        // No improvement: let the one edge of F the front has not reached yet follow on.
        KMeshEdge* sides[3] = {F->GetEdge(1), F->GetEdge(2), F->GetEdge(3)};
        int unreached = -1, reachedCount = 0, unreachedCount = 0;
        for (int i = 0; i < 3; ++i) {
            if (!sides[i]) continue;
            if (record(sides[i]).m_key > kReached) {
                ++unreachedCount;
                unreached = i;
            } else {
                ++reachedCount;
            }
        }
        // Only when exactly two sides of F are reached and the third is unreached and off the
        // paths is that third side queued, so the front still crosses F although O did not
        // improve.
        if (unreachedCount != 1 || reachedCount != 2 || sides[unreached]->m_bIncluded) continue;
        KMeshEdge* u = sides[unreached];
        KMeshEdge* r1 = sides[(unreached + 1) % 3];
        KMeshEdge* r2 = sides[(unreached + 2) % 3];
        // F's edge order: the earlier of the two reached edges wins ties.
        if ((unreached + 2) % 3 < (unreached + 1) % 3) std::swap(r1, r2);
        KMeshEdge* neighbour = record(r2).m_key < record(r1).m_key ? r2 : r1;
        // If the lower-key edge lies on a path, the other one supplies the strip instead.
        if (neighbour->m_bIncluded) neighbour = neighbour == r1 ? r2 : r1;
        record(u).m_key = dist(u->m_pStartNode) + dist(u->m_pEndNode);
        queue(u);
        setFlagAwayFrom(u, F);
        SetStrip(u->m_stripList, neighbour->m_stripList, F);
    }
}

// Walks a face strip from h's node toward c's, writing the model-1 candidate of pair (min, max) as
// nodes and edge midpoints.
void DirectCrossParameterization::PathFromFaceStrip(int h, const ZolObList* strip, int c) {
    KMeshNode* hNode = m_fpNodes[0][h];
    KMeshNode* cNode = m_fpNodes[0][c];
    if (!hNode || !cNode || h == c) return;
    if (!strip) strip = &cNode->m_predList;
    // An empty strip leaves the stored candidate unchanged.
    if (strip->IsEmpty()) return;
    ZolObList& path = m_pathSlots[0][PairIndex(std::min(h, c), std::max(h, c))]->m_candidatePaths[0];
    path.RemoveAll();
    path.AddTail(hNode);

    // kVertex: the path rests on node v; kCrossed: it has just crossed edge `crossed`; kNone: the
    // corner beyond was taken and the walk looks for the edge into `blocked`.
    enum Mode { kVertex, kCrossed, kNone };
    KMeshNode* v = hNode;
    KMeshNode* alternative = nullptr;
    Mode mode = kVertex;
    KMeshEdge* crossed = nullptr;
    KMeshFace* blocked = nullptr;
    // Each crossed edge gains a midpoint at t = 0.5, listed both on the edge and in the path.
    auto addMidpoint = [&](KMeshEdge* e) {
        auto* en = new BRV_ATTRIB_EDGENODE;
        en->m_t = 0.5;
        en->m_pEdge = e;
        e->m_edgeNodeList.AddTail(en);
        path.AddTail(en);
    };
    // Nodes outside the distance array count as unreached.
    auto distanceOf = [&](const KMeshNode* n) {
        return m_distanceArray.IsValidIndex(n->m_nIndex) ? m_distanceArray.At(n->m_nIndex) : kUnreached;
    };
    // First corner of F that is not an end of e and is free; null when none.
    auto freeCornerOff = [](const KMeshFace* F, const KMeshEdge* e) -> KMeshNode* {
        for (int i = 1; i <= F->m_nEdgeNum; ++i) {
            KMeshNode* n = F->GetNode(i);
            if (n && !e->HasNode(n) && !n->m_bIncluded) return n;
        }
        return nullptr;
    };

    for (ZolPosition pos = strip->GetHeadPosition(); pos; pos = pos->next) {
        KMeshFace* F = static_cast<KMeshFace*>(pos->data);
        KMeshFace* N = pos->next ? static_cast<KMeshFace*>(pos->next->data) : nullptr;
        const bool last = N == nullptr;
        if (mode == kVertex) {
            if (last) break;
            // Faces that still hold v are skipped: the path waits at v through its fan.
            if (N->HasNode(v)) continue;
            mode = kNone;
            KMeshNode* firstFree = nullptr;
            KMeshNode* lastFree = nullptr;
            for (int i = 1; i <= F->m_nEdgeNum; ++i) {
                KMeshNode* n = F->GetNode(i);
                if (!n || n == v || n->m_bIncluded) continue;
                if (!firstFree) firstFree = n;
                lastFree = n;
            }
            if (firstFree) {
                KMeshNode* preferred = firstFree;
                KMeshNode* other = lastFree != firstFree ? lastFree : nullptr;
                // Of the free corners of F, the one nearer the seeds goes first; the other is
                // remembered as the alternative.
                if (other && distanceOf(other) < distanceOf(firstFree)) std::swap(preferred, other);
                // If the previous step's alternative is preferred now, the vertex added then is
                // dropped for a shortcut: path ... x with alternative y, then preferred y gives
                // ... y.
                if (preferred == alternative) {
                    path.RemoveTail();
                    alternative = nullptr;
                } else {
                    alternative = other;
                }
                path.AddTail(preferred);
                v = preferred;
                mode = kVertex;
            } else {
                // No free corner: the path crosses the edge of F away from v (the single one in a
                // triangle).
                for (int i = 1; i <= F->m_nEdgeNum; ++i) {
                    KMeshEdge* e = F->GetEdge(i);
                    if (!e || e->HasNode(v)) continue;
                    addMidpoint(e);
                    crossed = e;
                    mode = kCrossed;
                }
            }
        } else if (mode == kCrossed) {
            if (last) break;
            mode = kNone;
            // After a crossing, the corner of the next face off the crossed edge is taken when
            // free; otherwise that face becomes blocked.
            if (KMeshNode* n = freeCornerOff(F, crossed)) {
                path.AddTail(n);
                v = n;
                mode = kVertex;
            } else {
                blocked = F;
            }
        } else {
            for (int i = 1; i <= F->m_nEdgeNum; ++i) {
                KMeshEdge* e = F->GetEdge(i);
                if (!e) continue;
                KMeshFace* other = e->m_pLeftFace == F ? e->m_pRightFace : e->m_pLeftFace;
                // Only the edge shared with the blocked face is crossed; then a free corner is
                // sought again.
                if (!blocked || other != blocked) continue;
                addMidpoint(e);
                crossed = e;
                if (KMeshNode* n = freeCornerOff(F, e)) {
                    path.AddTail(n);
                    v = n;
                    mode = kVertex;
                } else {
                    blocked = F;
                }
                break;
            }
        }
    }
    // The path always ends at c's node, even when the walk broke early.
    path.AddTail(cNode);
}
