/*
 * Relaxes the non-feature nodes of a mesh over a network of triangular wire patches, then rebuilds
 * each patch's face and node lists and recomputes node positions. Each such node keeps a record
 * with its patch and two barycentric weights; the third weight is one minus both. Each relaxation
 * pass lays a node's ring out in a chart made of its patch and the three patches across its
 * curves. It moves the node to the weighted average of its ring and hands it to a neighbour when
 * the point falls in that neighbour's part. Run calls indexing, records, relaxation, rebuild and
 * positions in the order each later stage needs.
 */
#include "crossparam/direct/smoothing.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "kernel/console.h"
#include "kernel/geometry.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185308;
// Relaxation makes at most this many passes over the nodes.
constexpr int kMaxPasses = 10;
// Chart positions of the patch corners c0, c1, c2: the centre part of the chart triangle.
constexpr double kCornerChart[3][2] = {{0.0, 0.5}, {0.5, 0.0}, {0.5, 0.5}};

// Per-node state, found by m_nIndex − 1. patch is the owning patch's index, or -1 when no patch
// with corners lists the node. w0 and w1 weight corners 0 and 1, and corner 2 gets 1 − w0 − w1. x
// and y are the last chart point computed.
struct SmoothingRecord {
    int patch = -1;
    double w0 = 0.0, w1 = 0.0;
    int region = -1;  // chart part at the last relaxation; -1 while unmapped
    double x = 0.0, y = 0.0;
};

bool IsFeature(const KMeshNode* n) { return n->m_nFeatureIndex >= 0; }

// A point is in part 2 when x > 0.5, else in part 3 when y > 0.5, else in part 1 when
// x + y < 0.5 (strictly), else in the centre part 0.
int ChartPart(double x, double y) {
    // Part 0 is the patch's own triangle. For example, (0.6, 0.1) gives 2, (0.2, 0.2) gives 1
    // since 0.4 < 0.5, and (0.3, 0.3) gives 0. Parts 1, 2 and 3 lie across curves 0, 1 and 2, so
    // part p belongs to neighbour N[p − 1].
    if (x > 0.5) return 2;
    if (y > 0.5) return 3;
    if (x + y < 0.5) return 1;
    return 0;
}

class Smoother {
public:
    Smoother(WirePatch** patches, int count, KMeshPatch* mesh, ZolObList* extraFaces, SmoothingResult& result)
        : m_patches(patches), m_count(count), m_mesh(mesh), m_extraFaces(extraFaces), m_result(result) {}

    void Run() {
        IndexPatches();
        IndexNodes();
        InitRecords();
        Relax();
        Rebuild();
        Positions();
        Print("iter=%d\n", m_result.passes);
    }

private:
    enum class Outcome { Kept, Moved, End };

    // Messages are collected in m_result.errors.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        ConsolePrintV(m_result.errors, format, args);
        va_end(args);
    }

    // Valid indices run from 1 to m_count. Anything else, including the -1 of an unmapped record,
    // gives nullptr.
    WirePatch* PatchByIndex(int index) const {
        return (index >= 1 && index < static_cast<int>(m_byIndex.size())) ? m_byIndex[index] : nullptr;
    }

    SmoothingRecord& Record(const KMeshNode* n) { return m_records[n->m_nIndex - 1]; }

    void IndexPatches() {
        // Slot i holds the patch whose m_nIndex is i. Patches with out-of-range indices are left
        // out, and of two with the same index the one listed first wins.
        m_byIndex.assign(m_count + 1, nullptr);
        for (int i = 0; i < m_count; ++i) {
            WirePatch* p = m_patches[i];
            if (p && p->m_nIndex >= 1 && p->m_nIndex <= m_count && !m_byIndex[p->m_nIndex])
                m_byIndex[p->m_nIndex] = p;
        }
    }

    // Records are found by m_nIndex - 1, so the numbers must be the list positions.
    void IndexNodes() {
        int k = 1;
        bool ordered = true;
        for (KMeshNode* n : Items<KMeshNode>(m_mesh->m_nodeList)) ordered = ordered && n->m_nIndex == k++;
        if (!ordered) {
            k = 1;
            for (KMeshNode* n : Items<KMeshNode>(m_mesh->m_nodeList)) n->m_nIndex = k++;
        }
        // Every node starts with an unmapped record and no cached ring weights.
        m_records.assign(m_mesh->GetNodeCount(), SmoothingRecord());
        m_cache.assign(m_mesh->GetNodeCount(), RingWeights());
    }

    // The weights come from the node's domain coordinate measured against the corners' domain
    // coordinates. Only w0 and w1 are stored.
    void SetWeightsFromDomain(KMeshNode* n, const WirePatch* p, SmoothingRecord& rec) {
        double w0 = 0, w1 = 0, w2 = 0;
        BarycentricWeights(p->m_corners[0]->m_domainCoord, p->m_corners[1]->m_domainCoord,
                           p->m_corners[2]->m_domainCoord, n->m_domainCoord, w0, w1, w2);
        rec.patch = p->m_nIndex;
        rec.w0 = w0;
        rec.w1 = w1;
        n->m_nIdentifiedPatchIndex = p->m_nIndex;
    }

    // Only nodes listed by a patch with corners get a record. The others keep patch -1 and are
    // never moved by Relax; Rebuild later gives them a face's patch.
    void InitRecords() {
        for (int i = 0; i < m_count; ++i) {
            WirePatch* p = m_patches[i];
            if (!p) continue;
            if (p->GetIndex() != i + 1) Print("ERROR: i+1!=wPatch[i]->GetIndex()\n");
            if (!p->HasCorners()) continue;
            for (KMeshNode* n : Items<KMeshNode>(*p->m_nodeList)) {
                KeepProgressAlive();
                if (!IsFeature(n)) SetWeightsFromDomain(n, p, Record(n));
            }
        }
    }

    // Nodes are relaxed in place, so a change made earlier in a pass is seen by later nodes of the
    // same pass. Relaxation stops after kMaxPasses, when progress reporting declines, or on End.
    // Run still calls Rebuild and Positions after any of these.
    void Relax() {
        std::vector<KMeshNode*> nodes;
        for (KMeshNode* n : Items<KMeshNode>(m_mesh->m_nodeList)) nodes.push_back(n);
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            if (!ReportProgress("Smoothing", static_cast<double>(pass) / kMaxPasses)) break;
            ++m_result.passes;
            int moved = 0;
            for (KMeshNode* q : nodes) {
                if (IsFeature(q)) continue;
                KeepProgressAlive();
                const Outcome o = RelaxNode(q);
                if (o == Outcome::End) {
                    m_result.ended = true;
                    return;
                }
                if (o == Outcome::Moved) ++moved;
            }
            m_result.moves += moved;
            // Only a change of patch counts as a move. Weight updates within a patch do not, so a
            // pass with no patch change ends relaxation.
            if (moved == 0) return;
        }
    }

    // Returns Moved only when q changes patch, and End when a patch's curves or q's ring cannot be
    // charted. Kept can still leave new weights when the point stays in part 0.
    Outcome RelaxNode(KMeshNode* q) {
        SmoothingRecord& rec = Record(q);
        WirePatch* P = PatchByIndex(rec.patch);
        if (!P || !P->HasCorners()) return Outcome::Kept;
        ZolObList* curves = P->GetBndCurveList();
        if (curves->GetCount() != 3) {
            Print("(Smoothing_4_2)ERROE: GetBndCurveList()->GetCount!=3, %d\n", curves->GetCount());
            return Outcome::End;
        }
        // The patches across the three curves; curve k joins corner k and corner k + 1.
        WirePatch* N[3] = {nullptr, nullptr, nullptr};
        int t[3] = {-1, -1, -1};
        bool complete = true;
        int k = 0;
        for (WireBndCurve* c : Items<WireBndCurve>(*curves)) {
            if (!c->m_pLeftPatch || !c->m_pRightPatch) {
                // Reported once per patch; its nodes have no full chart and stay where they are.
                if (m_reportedOpen.insert(P).second) {
                    if (!c->m_pLeftPatch) Print("ERROR: NULL Left Patch!\n");
                    if (!c->m_pRightPatch) Print("ERROR: NULL Right Patch!\n");
                }
                complete = false;
            }
            N[k] = c->m_pLeftPatch == P ? c->m_pRightPatch : c->m_pLeftPatch;
            if (!N[k] || N[k] == P || !N[k]->HasCorners()) complete = false;
            ++k;
        }
        if (!complete) return Outcome::Kept;
        for (k = 0; k < 3; ++k) {
            // j is the neighbour's index of P's corner k, and t[k] records the rotation between
            // the two corner orders. For example, j = 1 at k = 0 gives t = 0, so the neighbour's
            // w0 and w1 map straight onto a and b. A corner the neighbour lacks leaves t[k] at -1.
            const int j = N[k]->CornerIndex(P->m_corners[k]);
            if (j >= 0) t[k] = ((k + 1 - j) % 3 + 3) % 3;
        }

        // The weights depend on the mesh alone, so every pass reuses those of the first.
        RingWeights& cached = m_cache[q->m_nIndex - 1];
        // Weights are computed once per node, and a failed computation is cached as invalid too.
        if (!cached.computed) {
            cached.computed = true;
            cached.valid = ComputeShapePreservingWeights(q, cached.ring, cached.weights);
        }
        if (!cached.valid) return Outcome::Kept;
        const std::vector<KMeshNode*>& ring = cached.ring;
        const std::vector<double>& weights = cached.weights;
        const int d = static_cast<int>(ring.size());
        m_chart.resize(2 * d);
        for (int i = 0; i < d; ++i) {
            KMeshNode* r = ring[i];
            double& x = m_chart[2 * i];
            double& y = m_chart[2 * i + 1];
            if (IsFeature(r)) {
                // A feature point in the ring must be a corner of P; it sits at that corner's
                // chart point.
                const int j = P->CornerIndex(r);
                if (j < 0) {
                    Print("(Smoothing_4_2)ERROR: a=%d, fp: %d\n", -1, r->m_nFeatureIndex + 1);
                    return Outcome::End;
                }
                x = kCornerChart[j][0];
                y = kCornerChart[j][1];
                continue;
            }
            const SmoothingRecord& rr = Record(r);
            if (rr.patch == P->m_nIndex) {
                // This mapping places w0 = 1 at (0, 0.5), corner 0, and w0 = w1 = 0 at (0.5, 0.5),
                // corner 2.
                x = 0.5 - 0.5 * rr.w0;
                y = 0.5 - 0.5 * rr.w1;
                continue;
            }
            int across = -1;
            for (k = 0; k < 3 && across < 0; ++k)
                if (rr.patch == N[k]->m_nIndex) across = k;
            if (across < 0) {
                Print("ERROR: not mapped!\n");
                return Outcome::End;
            }
            if (t[across] < 0) {
                Print("ERROR: unknow type\n");
                return Outcome::End;
            }
            // The neighbour's weights are rotated into the part's frame, then placed from that
            // part's origin: (0, 0) for part 1, (0.5, 0) for part 2, (0, 0.5) for part 3. a runs
            // along x and b along y.
            const double w2 = 1.0 - rr.w0 - rr.w1;
            double a = rr.w0, b = rr.w1;
            if (t[across] == 1) {
                a = w2;
                b = rr.w0;
            } else if (t[across] == 2) {
                a = rr.w1;
                b = w2;
            }
            x = (across == 1 ? 0.5 : 0.0) + 0.5 * a;
            y = (across == 2 ? 0.5 : 0.0) + 0.5 * b;
        }

        // The new point is the weighted sum of the ring's chart points. Since those weights sum to
        // 1, it stays within their span.
        double x = 0.0, y = 0.0;
        for (int i = 0; i < d; ++i) {
            x += weights[i] * m_chart[2 * i];
            y += weights[i] * m_chart[2 * i + 1];
        }
        // The new point must see the ring turn counter-clockwise all the way round.
        for (int i = 0; i < d; ++i) {
            const int n = (i + 1) % d;
            double turn = std::atan2(m_chart[2 * n + 1] - y, m_chart[2 * n] - x) -
                          std::atan2(m_chart[2 * i + 1] - y, m_chart[2 * i] - x);
            while (turn > kPi) turn -= 2.0 * kPi;
            while (turn < -kPi) turn += 2.0 * kPi;
            // One clockwise step anywhere leaves q's record unchanged.
            if (turn < 0.0) return Outcome::Kept;
        }

        // The part is recorded before any check below, so region reflects the computed point even
        // when a move is refused.
        const int part = ChartPart(x, y);
        rec.x = x;
        rec.y = y;
        rec.region = part;
        if (part == 0) {
            // Part 0 inverts the own-patch mapping. For example, (0.3, 0.4) gives w0 = 0.4 and w1
            // = 0.2, so corner 2 gets 0.4.
            rec.w0 = 2.0 * (0.5 - x);
            rec.w1 = 2.0 * (0.5 - y);
            return Outcome::Kept;
        }
        WirePatch* target = N[part - 1];
        const int rot = t[part - 1];
        // Without a shared corner the weights cannot be carried into the neighbour.
        if (rot < 0) return Outcome::Kept;
        // Moving needs the whole ring on this side of the chart. Besides, every ring node must lie
        // in P or the new patch (a feature point must be a corner of the new patch) and every face
        // of q in one of the two: then neighbours always lie in the same or adjacent patches, and
        // every ring keeps a chart.
        for (KMeshNode* r : ring) {
            if (IsFeature(r)) {
                if (target->CornerIndex(r) < 0) return Outcome::Kept;
                continue;
            }
            const SmoothingRecord& rr = Record(r);
            // A ring node still unmapped (region -1), or one charted in another part, blocks the
            // move during this pass.
            if ((rr.region != part && rr.region != 0) ||
                (rr.patch != P->m_nIndex && rr.patch != target->m_nIndex))
                return Outcome::Kept;
        }
        for (KMeshFace* f : Items<KMeshFace>(q->m_faceList))
            if (f->m_nRegion != P->m_nIndex && f->m_nRegion != target->m_nIndex) return Outcome::Kept;
        // These invert the chart placement into the target part. For example, part 2 at (0.6, 0.1)
        // gives a = 0.2 and b = 0.2.
        const double a = part == 2 ? 2.0 * (x - 0.5) : 2.0 * x;
        const double b = part == 3 ? 2.0 * (y - 0.5) : 2.0 * y;
        // Beyond the neighbour's triangle as well: the node stays where it is.
        if (a < 0.0 || b < 0.0 || a + b > 1.0) return Outcome::Kept;
        // Faces of q still in P move with it, so the face check above keeps passing for later
        // nodes.
        for (KMeshFace* f : Items<KMeshFace>(q->m_faceList))
            if (f->m_nRegion == P->m_nIndex) f->m_nRegion = target->m_nIndex;
        // This undoes the rotation applied when the chart was filled. For example, with rot = 1
        // the chart's a was the neighbour's w2 and b its w0, so w0 = b and w1 = 1 − a − b.
        if (rot == 0) {
            rec.w0 = a;
            rec.w1 = b;
        } else if (rot == 1) {
            rec.w0 = b;
            rec.w1 = 1.0 - a - b;
        } else {
            rec.w0 = 1.0 - a - b;
            rec.w1 = a;
        }
        rec.patch = target->m_nIndex;
        q->m_nIdentifiedPatchIndex = target->m_nIndex;
        return Outcome::Moved;
    }

    // Face and node lists from the faces' regions and the nodes' patches. A face with a corner in
    // another patch is copied into that patch too, so that its parameter domain is covered up to
    // the nodes that lie there.
    void Rebuild() {
        for (int i = 0; i < m_count; ++i)
            if (WirePatch* p = m_patches[i]) {
                // Both lists of every patch are cleared and refilled from scratch.
                p->m_faceList->RemoveAll();
                p->m_nodeList->RemoveAll();
            }
        // m_bIncluded serves here as a "listed" flag, so each non-feature node is appended to a
        // single patch list once.
        for (KMeshNode* n : Items<KMeshNode>(m_mesh->m_nodeList)) n->m_bIncluded = 0;
        for (KMeshFace* f : Items<KMeshFace>(m_mesh->m_faceList)) {
            WirePatch* G = PatchByIndex(f->m_nRegion);
            // A face whose region is not a valid patch index lands in no list.
            if (!G) continue;
            G->m_faceList->AddTail(f);
            WirePatch* others[KMeshFace::kMaxEdges];
            int otherCount = 0;
            for (int k = 1; k <= f->m_nEdgeNum; ++k) {
                KMeshNode* n = f->GetNode(k);
                if (!n) continue;
                if (IsFeature(n)) {
                    G->m_nodeList->AddTail(n);
                    continue;
                }
                WirePatch* H = PatchByIndex(n->m_nIdentifiedPatchIndex);
                if (!H || !H->HasCorners()) {
                    // Every node must end in an existing patch: take the face's.
                    H = G;
                    if (G->HasCorners()) SetWeightsFromDomain(n, G, Record(n));
                    n->m_nIdentifiedPatchIndex = G->m_nIndex;
                }
                if (!n->m_bIncluded) {
                    H->m_nodeList->AddTail(n);
                    n->m_bIncluded = 1;
                }
                bool listed = H == G;
                for (int o = 0; o < otherCount && !listed; ++o) listed = others[o] == H;
                // others gathers the distinct patches other than G that own the face's corners, at
                // most one per corner, so kMaxEdges entries suffice.
                if (!listed) others[otherCount++] = H;
            }
            for (int o = 0; o < otherCount; ++o) {
                // The copies share the original's edges and are owned through extraFaces.
                auto* copy = new KMeshFace;
                copy->m_pPatch = f->m_pPatch;
                copy->m_nIndex = f->m_nIndex;
                // The copy keeps the region it was made from: its corners in other patches are
                // carried over through that patch.
                copy->m_nRegion = f->m_nRegion;
                copy->m_nEdgeNum = f->m_nEdgeNum;
                for (int k = 0; k < KMeshFace::kMaxEdges; ++k) {
                    copy->m_edges[k] = f->m_edges[k];
                    copy->m_edgeForward[k] = f->m_edgeForward[k];
                }
                m_extraFaces->AddTail(copy);
                others[o]->m_faceList->AddTail(copy);
            }
        }
    }

    // A node's domain coordinate becomes the weighted sum of its patch corners' m_coord. When a
    // corner frame can be set, the node's parameters are projected from it. Each mismatch message
    // is printed at most once per patch.
    void Positions() {
        for (int i = 0; i < m_count; ++i) {
            WirePatch* p = m_patches[i];
            if (!p || !p->HasCorners()) continue;
            CornerFrame frame;
            const bool framed =
                frame.Set(p->m_corners[0]->m_coord, p->m_corners[1]->m_coord, p->m_corners[2]->m_coord);
            bool reportedIndex = false, reportedNode = false;
            for (KMeshNode* n : Items<KMeshNode>(*p->m_nodeList)) {
                if (IsFeature(n)) continue;
                if (p->GetIndex() != i + 1 && !reportedIndex) {
                    Print("ERROR: i+1!=wPatch[i]->GetIndex()\n");
                    reportedIndex = true;
                }
                if (n->m_nIdentifiedPatchIndex != i + 1 && !reportedNode) {
                    Print("ERROR: node->m_nIdentifiedPatchIndex!=i+1\n");
                    reportedNode = true;
                }
                const SmoothingRecord& rec = Record(n);
                const double w2 = 1.0 - rec.w0 - rec.w1;
                for (int c = 0; c < 3; ++c)
                    n->m_domainCoord[c] = rec.w0 * p->m_corners[0]->m_coord[c] +
                                          rec.w1 * p->m_corners[1]->m_coord[c] +
                                          w2 * p->m_corners[2]->m_coord[c];
                if (framed) frame.ProjectToCornerFrame(n->m_domainCoord, n->m_param[0], n->m_param[1]);
            }
        }
    }

    WirePatch** m_patches;
    int m_count;
    KMeshPatch* m_mesh;
    ZolObList* m_extraFaces;
    SmoothingResult& m_result;
    std::vector<WirePatch*> m_byIndex;
    std::vector<SmoothingRecord> m_records;
    std::set<const WirePatch*> m_reportedOpen;
    // Scratch of one relaxation.
    struct RingWeights {
        bool computed = false, valid = false;
        std::vector<KMeshNode*> ring;
        std::vector<double> weights;
    };
    std::vector<RingWeights> m_cache;  // per node, by m_nIndex - 1
    std::vector<double> m_chart;
};

}  // namespace

// A null result uses a local record, and the record is reset either way. Missing inputs print a
// zero pass count to standard output and change nothing. The function returns true in every case.
bool Smoothing_4_2(WirePatch** patches, int count, KMeshPatch* mesh, ZolObList* extraFaces,
                   SmoothingResult* result) {
    SmoothingResult local;
    SmoothingResult& r = result ? *result : local;
    r = SmoothingResult();
    if (!patches || count <= 0 || !mesh || !extraFaces) {
        std::printf("iter=%d\n", 0);
        return true;
    }
    Smoother(patches, count, mesh, extraFaces, r).Run();
    return true;
}

// Gives an interior node q its ring in face order and one weight per ring node. It returns false
// with an empty ring when q lies on a border, its faces do not close into a fan, it has fewer than
// three ring nodes, its angle sum is not positive and finite, or no triangle is found.
bool ComputeShapePreservingWeights(KMeshNode* q, std::vector<KMeshNode*>& ring,
                                   std::vector<double>& weights) {
    ring.clear();
    weights.clear();
    if (!q || q->m_edgeList.IsEmpty()) return false;
    // The first edge not marked visited only fixes where the walk starts, and so where the ring
    // begins.
    KMeshEdge* first = nullptr;
    for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList))
        if (!e->m_bVisited) {
            first = e;
            break;
        }
    if (!first) first = static_cast<KMeshEdge*>(q->m_edgeList.GetHead());

    double total = 0.0;
    for (KMeshFace* f : Items<KMeshFace>(q->m_faceList)) total += FaceCornerAngle(f, FaceCornerOf(f, q));
    if (!(total > 0.0) || !std::isfinite(total)) return false;
    // Angles are scaled so they add up to 2π. For example, four faces of 80° sum to 320°, so the
    // scale is 1.125, each face counts 90°, and the ring nodes land at 0°, 90°, 180° and 270°.
    const double scale = kTwoPi / total;

    // Flatten the ring: ring node i at its edge length from q, at the scaled angle sum so far.
    std::vector<double> flat;
    std::vector<KMeshFace*> faces;
    ring.push_back(first->GetOtherNode(q));
    flat.push_back(first->GetLength());
    flat.push_back(0.0);
    KMeshEdge* cur = first;
    double theta = 0.0;
    // The guard stops a walk that never returns to the first edge after one more step than q has
    // edges.
    const int guard = q->m_edgeList.GetCount() + 1;
    bool closed = false;
    for (int step = 0; step < guard; ++step) {
        // The face on the left when the edge starts at q, else on the right, keeps the walk
        // turning one way round q. The next edge is the face's other edge at q.
        KMeshFace* f = cur->m_pStartNode == q ? cur->m_pLeftFace : cur->m_pRightFace;
        if (!f) return false;
        KMeshEdge* next = nullptr;
        for (int k = 0; k < f->m_nEdgeNum && !next; ++k) {
            KMeshEdge* e = f->m_edges[k];
            if (e && e != cur && e->HasNode(q)) next = e;
        }
        if (!next) return false;
        theta += scale * FaceCornerAngle(f, FaceCornerOf(f, q));
        faces.push_back(f);
        if (next == first) {
            closed = true;
            break;
        }
        const double len = next->GetLength();
        ring.push_back(next->GetOtherNode(q));
        flat.push_back(len * std::cos(theta));
        flat.push_back(len * std::sin(theta));
        cur = next;
    }
    const int d = static_cast<int>(ring.size());
    if (!closed || d < 3 || static_cast<int>(faces.size()) != d) {
        ring.clear();
        return false;
    }

    // For every ring node p_l, the faces whose outer edge the line through p_l and q meets
    // (the one across from p_l, or two when the line passes through a ring node) give the
    // barycentric weights of q in the triangle of p_l and that edge.
    weights.assign(d, 0.0);
    const double origin[3] = {0.0, 0.0, 0.0};
    int used = 0;
    for (int l = 0; l < d; ++l) {
        const double lx = flat[2 * l], ly = flat[2 * l + 1];
        const double len = std::sqrt(lx * lx + ly * ly);
        if (!(len > 0.0)) continue;
        const double pl[3] = {lx, ly, 0.0};
        for (int i = 0; i < d; ++i) {
            // The two segments that have p_l as an end are skipped.
            if (i == l || i == (l + d - 1) % d) continue;
            const int r = i, s = (i + 1) % d;
            // These are the signed distances of the segment's ends from the line through p_l and
            // q, which sits at the origin. Opposite signs, or an end within 1e-8 of the line, mean
            // the line meets the segment.
            const double dr = (lx * flat[2 * r + 1] - ly * flat[2 * r]) / len;
            const double ds = (lx * flat[2 * s + 1] - ly * flat[2 * s]) / len;
            if (!(dr * ds <= 0.0 || std::fabs(dr) < 1e-8 || std::fabs(ds) < 1e-8)) continue;
            const double pr[3] = {flat[2 * r], flat[2 * r + 1], 0.0};
            const double ps[3] = {flat[2 * s], flat[2 * s + 1], 0.0};
            double wl = 0, wr = 0, ws = 0;
            BarycentricWeights(pl, pr, ps, origin, wl, wr, ws);
            weights[l] += wl;
            weights[r] += wr;
            weights[s] += ws;
            ++used;
        }
    }
    if (used == 0) {
        ring.clear();
        weights.clear();
        return false;
    }
    // Each triangle's three weights sum to 1, so dividing by the triangle count keeps the total at
    // 1.
    for (double& w : weights) w /= used;
    return true;
}
