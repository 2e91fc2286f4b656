// From the matched path graph to a triangulated base domain with the same connectivity on both
// models: neighbour rings, joining components, closing faces, flipping diagonals, and the sector
// locks that keep a new T path between the same neighbours as its S twin.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "crossparam/direct/direct_cross_parameterization.h"
#include "crossparam/common/ring_sector.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"
#include "paths/restricted_shortest_path.h"

namespace {

// Position of the first occurrence of v in values, or -1.
int IndexOf(const std::vector<int>& values, int v) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == v) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Rebuilds the neighbour list of feature point s on model m from scratch, in the order
// GetRingNodes gives. For each path with s at one end that reaches s through an included ring
// edge, it adds the slot at the path's other end. The base domain steps read this as the cyclic
// order of paths around s, so it must be rebuilt after any path at s is built or removed.
void DirectCrossParameterization::UpdateNeighborRing(int s, int m) {
    if (s < 0 || s >= kFeatureSlotNum) return;
    KMeshNode* v = m_fpNodes[m][s];
    if (!v) return;
    v->ClearIntList();
    ZolObList ring;
    v->GetRingNodes(ring);
    for (KMeshNode* r : Items<KMeshNode>(ring)) {
        const int q = r->m_nPathIndex;
        // Ring nodes on no path carry -1 and are skipped. A path index decodes as
        // a·kFeatureSlotNum + b for its end slots a and b.
        if (q <= 0) continue;
        const int a = q / kFeatureSlotNum, b = q % kFeatureSlotNum;
        if (s != a && s != b) continue;
        const int other = s == a ? b : a;
        KMeshEdge* e = FindEdge(r, v);
        // Only a ring node joined to v by the path's own included edge counts, not one that merely
        // lies on the ring.
        if (e && e->m_bIncluded != 0) v->m_intList.AddTail(other);
    }
}

// Makes the candidate path of slot k on model m part of the network. Every node, the end feature
// points included, is marked included with path index k and number 0. So is the edge to the
// previous node, with its edge nodes. Nodes that are not feature points also get virtual midpoints
// on all their edges.
void DirectCrossParameterization::exclude_Path_Edge_path(int m, int k) {
    KMeshNode* prev = nullptr;
    for (ZolObject* o : m_pathSlots[m][k]->m_candidatePaths[0]) {
        // By now every entry should be a node; any other entry is reported and skipped.
        if (o->m_nType != KIND_NODE) {
            Print("(exclude_Path_Edge_path)ERROR: not a node?\n");
            continue;
        }
        KMeshNode* n = static_cast<KMeshNode*>(o);
        n->m_bIncluded = 1;
        n->m_nPathIndex = k;
        n->m_nPathNo = 0;
        if (prev)
            for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList))
                if (e->HasNode(prev)) {
                    e->m_bIncluded = 1;
                    for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList))
                        en->m_bIncluded = 1;
                }
        if (n->m_nFeatureIndex == -1)
            for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList)) AddVirtualMidpoint(e);
        prev = n;
    }
}

void DirectCrossParameterization::ConstructFacePath(int m, int k) {
    PathSlot* slot = m_pathSlots[m][k];
    if (!slot || slot->m_candidatePaths[0].IsEmpty()) return;
    ZolObList& candidate = slot->m_candidatePaths[0];
    // The next position is taken before the entry may be removed, so a removal does not break the
    // walk.
    for (ZolPosition pos = candidate.GetHeadPosition(); pos;) {
        ZolPosition here = pos;
        pos = pos->next;
        if (here->data->m_nType != KIND_EDGENODE) continue;
        // A point the mesh cannot take (reported by the refinement) is left out of the path.
        if (KMeshNode* n = addEdgeNode(m_pPatch[m], static_cast<BRV_ATTRIB_EDGENODE*>(here->data)))
            ZolObList::SetAt(here, n);
        else
            candidate.RemoveAt(here);
    }
    // The list is appended only after the conversion, so m_paths[0] holds the converted entries.
    slot->m_paths[0].AddTail(candidate);
    if (m_pBody[m]) m_pBody[m]->m_pathSlots[k] = slot;
    Print("model %d : path %d to %d is constructed!\n", m + 1, k / kFeatureSlotNum + 1,
          k % kFeatureSlotNum + 1);
    // UpdateNeighborRing reads the marks set here, so the two ring updates must come after this
    // call.
    exclude_Path_Edge_path(m, k);
    UpdateNeighborRing(k / kFeatureSlotNum, m);
    UpdateNeighborRing(k % kFeatureSlotNum, m);
    // The path count stops at kMaxPaths.
    if (slot->m_nPathNum < PathSlot::kMaxPaths) ++slot->m_nPathNum;
}

// Undoes exclude_Path_Edge_path for the built path of slot k. Feature points keep their marks,
// since other paths still meet there. For each pair of consecutive nodes, only the first joining
// edge is cleared, together with its edge nodes.
void DirectCrossParameterization::UnincludePath(int m, int k) {
    KMeshNode* prev = nullptr;
    for (ZolObject* o : m_pathSlots[m][k]->m_paths[0]) {
        if (o->m_nType != KIND_NODE) continue;
        KMeshNode* n = static_cast<KMeshNode*>(o);
        if (n->m_nFeatureIndex == -1) {
            n->m_bIncluded = 0;
            n->m_nPathIndex = -1;
        }
        if (prev)
            for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList))
                if (e->HasNode(prev)) {
                    if (e->m_bIncluded) e->m_bIncluded = 0;
                    for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList))
                        en->m_bIncluded = 0;
                    break;
                }
        prev = n;
    }
}

// Finds the connected pieces of the model 1 path graph and joins them until one is left. Each join
// builds the same new path on both models. Returns false when the run is stopped or no model 2
// path can be found.
bool DirectCrossParameterization::MakeSimple() {
    Print("Make Simple\n");
    int mark[kFeatureSlotNum];
    // Mark values: -1 means the slot takes no part, 0 unvisited, -2 queued, and from 1 upward the
    // number of the component the slot belongs to.
    for (int j = 0; j < kFeatureSlotNum; ++j) mark[j] = Filled(0, j) && m_fpNodes[0][j] ? 0 : -1;

    std::vector<std::vector<int>> components;  // slots
    for (int i = 0; i < kFeatureSlotNum; ++i) {
        if (mark[i] != 0) continue;
        std::vector<int> comp = {i};
        mark[i] = -2;
        const int number = static_cast<int>(components.size()) + 1;
        // Breadth-first over the lists built by UpdateNeighborRing; comp doubles as the queue.
        for (size_t p = 0; p < comp.size(); ++p) {
            if (mark[comp[p]] >= 1) continue;
            mark[comp[p]] = number;
            for (int n : m_fpNodes[0][comp[p]]->m_intList.Values())
                if (n >= 0 && n < kFeatureSlotNum && mark[n] == 0) {
                    mark[n] = -2;
                    comp.push_back(n);
                }
        }
        components.push_back(comp);
    }
    Print("number of boundary loops: %d\n", static_cast<int>(components.size()));
    for (size_t c = 0; c < components.size(); ++c) {
        Print("boundary %d has %d pts : ", static_cast<int>(c) + 1, static_cast<int>(components[c].size()));
        for (int s : components[c]) Print("%d ", s + 1);
        Print("\n");
    }

    // Each round merges the smallest component into the one holding the nearest feature point, so
    // the count drops by one per round.
    while (components.size() > 1) {
        if (!ReportProgress("Joining the network")) return false;
        size_t smallest = 0;
        for (size_t c = 1; c < components.size(); ++c)
            if (components[c].size() < components[smallest].size()) smallest = c;

        // Feature points at this distance or farther are never chosen.
        double best = 10000000.0;
        int h = -1, c = -1;
        size_t partner = 0;
        ZolObList strip;
        for (int x : components[smallest]) {
            KMeshNode* xNode = m_fpNodes[0][x];
            // With a single seed, the field gives every node reached from x a distance and a
            // predecessor list.
            m_seedArray.Resize(1);
            m_seedArray.At(1) = xNode->m_nIndex;
            ComputeGeodesicField();
            const ZolObList* remembered = nullptr;
            for (size_t o = 0; o < components.size(); ++o) {
                if (o == smallest) continue;
                for (int y : components[o]) {
                    KMeshNode* yNode = m_fpNodes[0][y];
                    // An empty predecessor list means y was not reached from x.
                    if (yNode->m_predList.IsEmpty()) continue;
                    const double d = m_distanceArray.At(yNode->m_nIndex);
                    if (best > d) {
                        best = d;
                        h = x;
                        c = y;
                        remembered = &yNode->m_predList;
                        partner = o;
                    }
                }
            }
            // remembered points into a node that the next field computation rewrites, so the strip
            // is copied before the next x.
            if (remembered) {
                strip.RemoveAll();
                strip.AddTail(*remembered);
            }
        }
        // The pair is stored with the lower slot as h. Swapping the ends also reverses the strip,
        // so it stays matched to them.
        if (h > c) {
            std::swap(h, c);
            ZolObList reversed;
            for (ZolObject* f : strip) reversed.AddHead(f);
            strip.RemoveAll();
            strip.AddTail(reversed);
        }
        // No feature point of another component was found within the start bound, so joining stops
        // and the components are left as they are.
        if (h < 0) {
            Print("ERROR: not found corresponding index!\n");
            break;
        }

        const int k = PairIndex(h, c);
        ZolObList& candT = m_pathSlots[1][k]->m_candidatePaths[0];
        double length = 0.0;
        // On model 2 the one-to-one search is tried first, and the edge-node search only if it
        // fails. If both fail, the pair is recorded as suspect and the join ends.
        if (!Dijkstra_restricted_ShortestPath_1to1(m_pPatch[1], m_fpNodes[1][h], m_fpNodes[1][c], candT,
                                                   length) &&
            !Dijkstra_restricted_ShortestPath_EdgeNode(m_pPatch[1], m_fpNodes[1][h], m_fpNodes[1][c], candT,
                                                       length, -1, -1)) {
            Print("ERROR: cannot keep topology, please check %d to %d in model 2 \n", h + 1, c + 1);
            NoteFailure("The path network could not be joined: no path from feature point %d to %d on model 2 "
                        "keeps the layout of model 1.",
                        h + 1, c + 1);
            m_suspects.Pair(h, c, 1);
            return false;
        }
        m_pathLength[1][k] = length;
        ZolObList& candS = m_pathSlots[0][k]->m_candidatePaths[0];
        // On model 1 a one-to-one path is preferred; otherwise the face strip from the geodesic
        // field gives the path.
        if (Dijkstra_restricted_ShortestPath_1to1(m_pPatch[0], m_fpNodes[0][h], m_fpNodes[0][c], candS,
                                                  length))
            m_pathLength[0][k] = length;
        else
            PathFromFaceStrip(h, &strip, c);

        ConstructPath(0, k);
        ConstructFacePath(1, k);
        // The rings at both ends are rebuilt on both models once both paths exist.
        for (int m = 0; m < 2; ++m) {
            UpdateNeighborRing(h, m);
            UpdateNeighborRing(c, m);
        }

        // The partner's slots are appended to the smallest component, and the last component moves
        // into the partner's place before pop_back. When the smallest is itself last, its merged
        // list is the one moved, so it survives.
        std::vector<int>& small = components[smallest];
        small.insert(small.end(), components[partner].begin(), components[partner].end());
        if (partner != components.size() - 1) components[partner] = components.back();
        components.pop_back();
    }
    Print("End of Make Simple\n");
    return true;
}

// For each end x of the new pair e-c, this locks on model 2 every ring item of x outside the
// sector where the other end y lies around x on model 1. The sector is bounded by y's nearest
// neighbours that model 2 also has at x. Model 1's list at x must already contain y.
void DirectCrossParameterization::IncludeSector(std::vector<ZolObject*> locks[2], int e, int c) {
    const int ends[2] = {e, c};
    for (int side = 0; side < 2; ++side) {
        locks[side].clear();
        const int x = ends[side], y = ends[1 - side];
        KMeshNode* xS = m_fpNodes[0][x];
        KMeshNode* xT = m_fpNodes[1][x];
        // With at most one path at x on model 2 there is no sector to keep, so nothing is locked
        // at that end.
        if (!xS || !xT || xT->m_intList.count <= 1) continue;
        // The neighbours on both models that enclose y around x on S.
        int before = -1, after = -1;
        if (!EnclosingCodes(xS->m_intList.Values(), xT->m_intList.Values(), y, before, after)) continue;
        // The two codes coincide when only one neighbour is shared by both models. This is
        // reported, and the lock is still made.
        if (before == after) Print("ERROR: before == after at feature pt %d\n", x + 1);
        locks[side] = RingItemsOutsideSector(xT, x, before, after);
        LockItems(locks[side], [&](ZolObject* o) {
            // Unlocking must not free a node that was on the network before.
            if (o->m_nType == KIND_NODE) Print("ERROR: including an included node! fp : %d\n", x + 1);
        });
    }
}

// Must be given the lists filled by IncludeSector; UnlockItems empties each one.
void DirectCrossParameterization::UnincludeSector(std::vector<ZolObject*> locks[2], int e, int c) {
    const int ends[2] = {e, c};
    for (int side = 0; side < 2; ++side)
        UnlockItems(locks[side], [&](ZolObject* o) {
            if (o->m_nType == KIND_NODE)
                Print("ERROR: un-including an non-included node! fp : %d\n", ends[side] + 1);
            else
                Print("ERROR: un-including an non-included edge node! fp : %d\n", ends[side] + 1);
        });
}

// Closes the base domain into triangles by visiting feature points from the largest valence on
// model 1. Around each one, every two consecutive neighbours that are not yet joined get a path on
// model 1, then a twin on model 2. The twin is kept in the same sector at both of its ends.
void DirectCrossParameterization::TriangulatePatches() {
    Print("Triangulation\n");
    std::vector<int> order;  // slots, largest valence first
    for (int j = 0; j < kFeatureSlotNum; ++j)
        if (Filled(0, j) && m_fpNodes[0][j]) order.push_back(j);
    const int count = static_cast<int>(order.size());
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (Valence(0, order[j]) > Valence(0, order[i])) std::swap(order[i], order[j]);
    int position[kFeatureSlotNum];
    for (int i = 0; i < count; ++i) position[order[i]] = i;

    // Moves a slot towards the front while its predecessor has a strictly smaller valence,
    // never to or before the position being processed.
    auto bubble = [&](int slot, int current) {
        // Example: with i = 2, a slot at position 5 whose valence rose to 4, and valence 3 at
        // positions 3 and 4, moves to position 3. It stops there, since position 2 is being
        // processed.
        int p = position[slot];
        while (p - 1 > current && Valence(0, order[p - 1]) < Valence(0, order[p])) {
            std::swap(order[p - 1], order[p]);
            position[order[p]] = p;
            position[order[p - 1]] = p - 1;
            --p;
        }
    };

    for (int i = 0; i < count; ++i) {
        if (!ReportProgress("Triangulating the base domain", static_cast<double>(i) / count)) return;
        const int s = order[i];
        KMeshNode* v = m_fpNodes[0][s];
        Print("considering fp : %d (nCount = %d)\n", s + 1, v->m_intList.count);
        // The list is read once; the paths built below join two neighbours of s, not s itself.
        const std::vector<int> ring = v->m_intList.Values();
        const int n = static_cast<int>(ring.size());
        for (int p = 0; p < n; ++p) {
            int e = ring[p], c = ring[(p + 1) % n];
            // A ring with a single entry gives e == c, since (p + 1) % n then equals p.
            if (e == c) {
                Print("ERROR: some v1 and v2 at fp %d\n", s + 1);
                m_suspects.Pair(s, e, 0);
                return;
            }
            if (e > c) std::swap(e, c);
            if (e < 0 || c >= kFeatureSlotNum || !m_fpNodes[0][e] || !m_fpNodes[0][c] || !m_fpNodes[1][e] ||
                !m_fpNodes[1][c])
                continue;
            const int k = PairIndex(e, c);
            // The pair may already be joined, for instance by an earlier feature point with the
            // same two neighbours side by side.
            if (m_pathSlots[0][k]->HasPath()) continue;

            ZolObList& candS = m_pathSlots[0][k]->m_candidatePaths[0];
            ZolObList& candT = m_pathSlots[1][k]->m_candidatePaths[0];
            candS.RemoveAll();
            candT.RemoveAll();
            double length = 0.0;
            // A failure on model 1 only skips the pair; a failure on model 2 ends the whole
            // triangulation.
            if (!Dijkstra_restricted_ShortestPath_EdgeNode(m_pPatch[0], m_fpNodes[0][e], m_fpNodes[0][c],
                                                           candS, length, -1, -1)) {
                Print("ERROR: cannot construct %d to %d\n", e + 1, c + 1);
                NoteFailure("The base domain could not be closed: no path from feature point %d to %d on model 1.",
                            e + 1, c + 1);
                m_suspects.Order(e, c, s);
                continue;
            }
            m_pathLength[0][k] = length;
            // IncludeSector looks c up around e, and e around c, on model 1, so both lists must
            // hold the new path first.
            ConstructFacePath(0, k);
            UpdateNeighborRing(e, 0);
            UpdateNeighborRing(c, 0);

            std::vector<ZolObject*> locks[2];
            IncludeSector(locks, e, c);
            const bool found = Dijkstra_restricted_ShortestPath_EdgeNode(
                m_pPatch[1], m_fpNodes[1][e], m_fpNodes[1][c], candT, length, -1, -1);
            // The locks are released before the result is checked, so a failed search leaves no
            // locks behind.
            UnincludeSector(locks, e, c);
            if (!found) {
                Print("ERROR!!!: cannot construct %d to %d\n", e + 1, c + 1);
                NoteFailure("The base domain could not be closed: no path from feature point %d to %d on model 2.",
                            e + 1, c + 1);
                // The path on model 2 had to leave s between the same neighbours as on model 1.
                m_suspects.Order(e, c, s);
                return;
            }
            m_pathLength[1][k] = length;
            ConstructFacePath(1, k);
            UpdateNeighborRing(e, 1);
            UpdateNeighborRing(c, 1);

            // e and c each gained a path; moving them forward keeps the unprocessed part ordered
            // by valence. The one placed earlier moves first.
            if (position[e] < position[c]) {
                bubble(e, i);
                bubble(c, i);
            } else {
                bubble(c, i);
                bubble(e, i);
            }
        }
    }
    Print("End of Patch Triangulation\n");
}

// Sweeps over all joined pairs of model 1, repeating until a sweep flips nothing. A path c-b whose
// two triangles have far corners x and y is replaced by x-y on both models when the valence test
// below allows it.
void DirectCrossParameterization::FlipPaths() {
    Print("Flipping Path\n");
    for (bool flipped = true; flipped;) {
        if (!ReportProgress("Flipping paths")) return;
        flipped = false;
        for (int c = 0; c < kFeatureSlotNum; ++c)
            for (int b = c + 1; b < kFeatureSlotNum; ++b) {
                const int k = PairIndex(c, b);
                if (!m_pathSlots[0][k]->HasPath() || !m_fpNodes[0][c] || !m_fpNodes[0][b]) continue;
                const std::vector<int> ringC = m_fpNodes[0][c]->m_intList.Values();
                const std::vector<int> ringB = m_fpNodes[0][b]->m_intList.Values();
                const int atB = IndexOf(ringC, b), atC = IndexOf(ringB, c);
                const int nc = static_cast<int>(ringC.size()), nb = static_cast<int>(ringB.size());
                // u and w are the neighbours before and after b around c. Seen from b, the same
                // two triangles put them after and before c, because the order runs the other way
                // at that end.
                const int u = atB < 0 ? -1 : ringC[(atB - 1 + nc) % nc];
                const int w = atB < 0 ? -1 : ringC[(atB + 1) % nc];
                const int u2 = atC < 0 ? -1 : ringB[(atC + 1) % nb];
                const int w2 = atC < 0 ? -1 : ringB[(atC - 1 + nb) % nb];
                // If the neighbours do not agree, the rings do not form two triangles on c-b; the
                // pair is recorded and flipping stops.
                if (atB < 0 || atC < 0 || u != u2 || w != w2) {
                    Print("ERROR: not same prev or next! %d (%d %d %d %d)\n", k, u, u2, w, w2);
                    m_suspects.Pair(c, b, 0);
                    return;
                }
                int x = u % 1000, y = w % 1000;
                if (x > y) std::swap(x, y);
                // x equals y when c has at most two neighbours, since u and w are then the same
                // slot.
                if (x == y || x < 0 || y >= kFeatureSlotNum || !m_fpNodes[0][x] || !m_fpNodes[0][y]) continue;
                const int kxy = PairIndex(x, y);
                if (m_pathSlots[0][kxy]->HasPath()) continue;
                // Example: valences 6 at c and 7 at b with 4 at x and 5 at y give 11 < 13, so the
                // path flips. With 5 and 6 at x and y the sum is 13, not below 13, so the path
                // stays.
                if (!(Valence(0, x) + Valence(0, y) + 2 < Valence(0, b) + Valence(0, c))) continue;

                // The old path is cleared on both models before the new one is searched, so its
                // marks do not block the search.
                UnincludePath(0, k);
                UnincludePath(1, k);
                Print("path %d to %d is removed!\n", c + 1, b + 1);
                for (int m = 0; m < 2; ++m) {
                    m_pathSlots[m][k]->m_candidatePaths[0].RemoveAll();
                    m_pathSlots[m][k]->m_paths[0].RemoveAll();
                }
                bool ok = true;
                // Model 1 is searched first, and model 2 only if model 1 succeeded. The old path
                // is not restored when either search fails.
                for (int m = 0; m < 2 && ok; ++m) {
                    double length = 0.0;
                    ok = Dijkstra_restricted_ShortestPath_EdgeNode(
                        m_pPatch[m], m_fpNodes[m][x], m_fpNodes[m][y],
                        m_pathSlots[m][kxy]->m_candidatePaths[0], length, -1, -1);
                    if (ok)
                        m_pathLength[m][kxy] = length;
                    else
                        NoteFailure("Flipping failed: no path from feature point %d to %d on model %d.", x + 1,
                                    y + 1, m + 1);
                }
                if (!ok) {
                    Print("ERROR: cannot construct %d to %d\n", x + 1, y + 1);
                    m_suspects.Pair(x, y, 1);
                    return;
                }
                // The new paths are built only after both searches succeed. The lists of all four
                // corners change: c and b lose a path, and x and y gain one.
                for (int m = 0; m < 2; ++m) {
                    ConstructFacePath(m, kxy);
                    for (int s : {x, y, c, b}) UpdateNeighborRing(s, m);
                }
                // Any flip forces another full sweep.
                flipped = true;
            }
    }
    Print("End of Flipping Path\n");
}
