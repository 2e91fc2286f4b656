/*
 * Lays out again, on both models, the disc of patches around two feature points so that model 1's
 * inner nodes get fresh images on model 2. Each model is copied into index arrays and cut into
 * patches along the base domain's paths. On each model, the patches touching the two feature
 * points must form a disc with one border loop. Both borders go onto the unit circle with matching
 * feature corners, and the inner nodes are solved with mean value weights. Model 2 is solved with
 * the two points pinned where model 1's layout put them. Each inner node of model 1 then takes the
 * model 2 point under its layout position.
 */
#include "crossparam/refine/disc_relayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "kernel/progress.h"
#include "kernel/vec3.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "nl/nl_sparse.h"

namespace {

using namespace vec3;
using V2 = std::array<double, 2>;

// Packs an undirected edge into one key, with the smaller index in the high half, so Key(5, 3) and
// Key(3, 5) both give (3 << 32) | 5.
uint64_t Key(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// tan(a / 2) of the angle a at p between the directions to q and r.
double TanHalf(const V3& p, const V3& q, const V3& r) {
    const V3 a = Sub(q, p), b = Sub(r, p);
    // Uses tan(a / 2) = sin a / (1 + cos a), both scaled by |q - p| |r - p|: s is the scaled sine
    // and c the scaled 1 + cos.
    const double s = Norm(Cross(a, b)), c = Norm(a) * Norm(b) + Dot(a, b);
    // Near a straight angle c vanishes, so the result is capped at 1e6 rather than dividing by
    // almost zero.
    if (c <= s * 1e-6) return 1e6;
    return s / c;
}

// Barycentric coordinates of p in the plane triangle a, b, c.
std::array<double, 3> Barycentric(const V2& p, const V2& a, const V2& b, const V2& c) {
    const double d = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    // A degenerate triangle gives -1 for all three, so it ranks below any triangle that holds p
    // when the best triangle is chosen.
    if (d == 0.0) return {-1, -1, -1};
    const double l1 = ((p[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (p[1] - a[1])) / d;
    const double l2 = ((b[0] - a[0]) * (p[1] - a[1]) - (p[0] - a[0]) * (b[1] - a[1])) / d;
    return {1.0 - l1 - l2, l1, l2};
}

// One model's triangles as index arrays, cut into patches along its paths.
struct Model {
    std::vector<KMeshNode*> nodes;
    std::unordered_map<const KMeshNode*, int> index;
    std::vector<std::array<int, 3>> tris;
    std::vector<V3> pos;
    std::unordered_map<uint64_t, std::array<int, 2>> edgeFaces;
    std::vector<int> patch;                    // per triangle
    std::vector<std::vector<int>> patchTris;   // per patch
    std::vector<std::vector<int>> nodePatches;  // per node: the patches it touches
    std::vector<double> patchArea;
    std::vector<int> featureNode;              // per slot, -1 when absent

    // Nodes are numbered in the order the faces first meet them. Positions come from m_sourceCoord
    // when sourcePositions is set, else from m_coord. The build fails on a face that is not a
    // triangle, a null node, an edge with a third face, an empty mesh, or a path step that is not
    // a mesh edge.
    bool Build(KMeshPatch* mesh, bool sourcePositions, const std::vector<std::vector<KMeshNode*>>& paths,
               const std::vector<KMeshNode*>& features) {
        if (!mesh) return false;
        for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
            KeepProgressAlive();
            if (f->m_nEdgeNum != 3) return false;
            std::array<int, 3> t;
            for (int k = 0; k < 3; ++k) {
                KMeshNode* n = f->GetNode(k + 1);
                if (!n) return false;
                auto [it, added] = index.emplace(n, static_cast<int>(nodes.size()));
                if (added) {
                    nodes.push_back(n);
                    const double* p = sourcePositions ? n->m_sourceCoord : n->m_coord;
                    pos.push_back({p[0], p[1], p[2]});
                }
                t[k] = it->second;
            }
            const int f0 = static_cast<int>(tris.size());
            tris.push_back(t);
            for (int k = 0; k < 3; ++k) {
                // Each edge keeps its first face and, once met again, its second; -1 in the second
                // place marks a border edge.
                auto [it, added] = edgeFaces.emplace(Key(t[k], t[(k + 1) % 3]), std::array<int, 2>{f0, -1});
                if (!added) {
                    if (it->second[1] != -1) return false;  // an edge of more than two faces
                    it->second[1] = f0;
                }
            }
        }
        if (tris.empty()) return false;
        std::unordered_set<uint64_t> pathEdges;
        for (const auto& path : paths)
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                auto a = index.find(path[i]), b = index.find(path[i + 1]);
                if (a == index.end() || b == index.end()) return false;
                const uint64_t key = Key(a->second, b->second);
                if (!edgeFaces.count(key)) return false;
                pathEdges.insert(key);
            }
        patch.assign(tris.size(), -1);
        // Flood fill across edges that are not on a path: each connected piece becomes one patch,
        // numbered in the order of its lowest triangle index.
        for (int start = 0; start < static_cast<int>(tris.size()); ++start) {
            if (patch[start] != -1) continue;
            const int r = static_cast<int>(patchTris.size());
            patchTris.emplace_back();
            std::vector<int> stack{start};
            patch[start] = r;
            while (!stack.empty()) {
                const int t = stack.back();
                KeepProgressAlive();
                stack.pop_back();
                patchTris[r].push_back(t);
                for (int k = 0; k < 3; ++k) {
                    const uint64_t key = Key(tris[t][k], tris[t][(k + 1) % 3]);
                    if (pathEdges.count(key)) continue;
                    for (int o : edgeFaces.at(key))
                        if (o >= 0 && patch[o] == -1) {
                            patch[o] = r;
                            stack.push_back(o);
                        }
                }
            }
        }
        nodePatches.assign(nodes.size(), {});
        patchArea.assign(patchTris.size(), 0.0);
        for (int t = 0; t < static_cast<int>(tris.size()); ++t) {
            const V3 &a = pos[tris[t][0]], &b = pos[tris[t][1]], &c = pos[tris[t][2]];
            patchArea[patch[t]] += 0.5 * Norm(Cross(Sub(b, a), Sub(c, a)));
        }
        for (int t = 0; t < static_cast<int>(tris.size()); ++t)
            for (int n : tris[t]) {
                // Each node lists every patch it touches, once.
                auto& list = nodePatches[n];
                if (std::find(list.begin(), list.end(), patch[t]) == list.end()) list.push_back(patch[t]);
            }
        featureNode.assign(features.size(), -1);
        for (size_t k = 0; k < features.size(); ++k)
            if (features[k])
                if (auto it = index.find(features[k]); it != index.end()) featureNode[k] = it->second;
        return true;
    }

    // The patches touching the feature points of slots a and b, sorted; empty when either is
    // absent.
    std::vector<int> PatchesAround(int a, int b) const {
        std::vector<int> out;
        for (int slot : {a, b}) {
            // An out-of-range slot or a slot with no node empties the whole result, even when the
            // other slot is present.
            if (slot < 0 || slot >= static_cast<int>(featureNode.size()) || featureNode[slot] < 0) return {};
            const auto& list = nodePatches[featureNode[slot]];
            out.insert(out.end(), list.begin(), list.end());
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

// A disc of one model: its triangles, its nodes (border loop first) and the border's positions.
struct PatchDisc {
    std::vector<int> tris;
    std::vector<int> nodes;
    int borderCount = 0;
    std::vector<V2> border;
};

// False when the patches' triangles do not make a disc with one border loop.
bool MakeDisc(const Model& m, const std::vector<int>& patches, PatchDisc& disc) {
    disc = PatchDisc{};
    for (int r : patches) disc.tris.insert(disc.tris.end(), m.patchTris[r].begin(), m.patchTris[r].end());
    std::unordered_map<uint64_t, int> edgeUse;
    std::unordered_set<int> touched;
    for (int t : disc.tris)
        for (int k = 0; k < 3; ++k) {
            // Edges used once are the border, while a disc's inner edges are used twice.
            ++edgeUse[Key(m.tris[t][k], m.tris[t][(k + 1) % 3])];
            touched.insert(m.tris[t][k]);
        }
    std::unordered_map<int, int> next;  // border edges in the triangles' orientation
    for (int t : disc.tris)
        for (int k = 0; k < 3; ++k) {
            const int a = m.tris[t][k], b = m.tris[t][(k + 1) % 3];
            // A node that starts two border edges means the border touches itself, so there is no
            // single loop.
            if (edgeUse[Key(a, b)] == 1 && !next.emplace(a, b).second) return false;
        }
    // This is the Euler characteristic V - E + F of the union, which is 1 for a disc; one triangle
    // gives 3 - 3 + 1.
    const long euler = static_cast<long>(touched.size()) - static_cast<long>(edgeUse.size()) +
                       static_cast<long>(disc.tris.size());
    if (euler != 1 || next.size() < 3) return false;
    // Start the loop at its least node, so that the layout does not depend on hashing order.
    int start = next.begin()->first;
    for (const auto& [a, b] : next) start = std::min(start, a);
    int n = start;
    do {
        disc.nodes.push_back(n);
        auto it = next.find(n);
        if (it == next.end() || disc.nodes.size() > next.size()) return false;
        n = it->second;
    } while (n != start);
    // Closing the loop before all border edges are walked means the border makes several loops.
    if (disc.nodes.size() != next.size()) return false;
    disc.borderCount = static_cast<int>(disc.nodes.size());
    std::unordered_set<int> onBorder(disc.nodes.begin(), disc.nodes.end());
    std::vector<int> inner;
    for (int v : touched)
        if (!onBorder.count(v)) inner.push_back(v);
    // Inner nodes follow the border in index order, so the local numbering does not depend on
    // hashing.
    std::sort(inner.begin(), inner.end());
    disc.nodes.insert(disc.nodes.end(), inner.begin(), inner.end());
    return true;
}

// Positions of the disc's nodes: the border as given, the inner nodes at the mean of their
// neighbours under mean value weights of pos; pinned inner nodes (disc positions) where given.
bool LayOut(const Model& m, const PatchDisc& disc, const std::vector<std::pair<int, V2>>& pinned, std::vector<V2>& uv) {
    const int n = static_cast<int>(disc.nodes.size());
    const int inner = n - disc.borderCount;
    uv.assign(n, V2{0, 0});
    for (int i = 0; i < disc.borderCount; ++i) uv[i] = disc.border[i];
    if (inner == 0) return true;
    std::unordered_map<int, int> local;
    for (int i = 0; i < n; ++i) local[disc.nodes[i]] = i;
    std::vector<std::vector<std::pair<int, double>>> rows(inner);
    // For an inner node at corner k, each of its two edges in the triangle gets tan(half the
    // corner angle) / edge length. The two triangles on an edge each add their share, which gives
    // (tan(α/2) + tan(β/2)) / |e|.
    for (int t : disc.tris) {
        const auto& tri = m.tris[t];
        for (int k = 0; k < 3; ++k) {
            const int i = local[tri[k]] - disc.borderCount;
            if (i < 0) continue;
            const int b = tri[(k + 1) % 3], c = tri[(k + 2) % 3];
            const double th = TanHalf(m.pos[tri[k]], m.pos[b], m.pos[c]);
            for (int j : {b, c}) {
                const double length = Norm(Sub(m.pos[j], m.pos[tri[k]]));
                const double w = length > 0.0 ? th / length : 1.0;
                // A zero-length edge, or an infinite or non-positive weight, falls back to 1 so
                // that every weight stays positive and finite.
                rows[i].push_back({local[j], std::isfinite(w) && w > 0.0 ? w : 1.0});
            }
        }
    }
    std::vector<double> bu(inner, 0.0), bv(inner, 0.0);
    // A pinned row drops its weights and becomes the identity equation x_i = at.
    for (const auto& [i, at] : pinned) {
        rows[i - disc.borderCount].clear();
        bu[i - disc.borderCount] = at[0];
        bv[i - disc.borderCount] = at[1];
    }
    // The u and the v unknowns as two copies of one block: the solver factorizes it once.
    nl::CsrMatrix A;
    A.nRows = A.nCols = 2 * inner;
    std::vector<std::vector<std::pair<int, double>>> merged(inner);
    for (int i = 0; i < inner; ++i) {
        auto& row = rows[i];
        if (row.empty()) {  // pinned
            merged[i].push_back({i, 1.0});
            continue;
        }
        // Sorting brings together the entries for the same neighbour from both triangles, so
        // merged holds one summed entry per inner column.
        std::sort(row.begin(), row.end());
        double diagonal = 0.0;
        for (const auto& [j, w] : row) {
            diagonal += w;
            // Border positions are already known, so their weighted share moves to the right-hand
            // side.
            if (j < disc.borderCount) {
                bu[i] += w * uv[j][0];
                bv[i] += w * uv[j][1];
            } else if (!merged[i].empty() && merged[i].back().first == j - disc.borderCount) {
                merged[i].back().second -= w;
            } else {
                merged[i].push_back({j - disc.borderCount, -w});
            }
        }
        // The diagonal goes in where column i belongs, which keeps the row's columns ascending for
        // the CSR matrix.
        merged[i].insert(std::lower_bound(merged[i].begin(), merged[i].end(), std::pair<int, double>{i, -1e300}),
                         {i, diagonal});
    }
    // The second copy shifts its columns by inner, so the v system sits on the lower-right block
    // with the same values as the u system.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < inner; ++i) {
            for (const auto& [j, w] : merged[i]) {
                A.cols.push_back(j + copy * inner);
                A.vals.push_back(w);
            }
            A.rowStart.push_back(static_cast<int>(A.cols.size()));
        }
    std::vector<double> b = bu, x;
    b.insert(b.end(), bv.begin(), bv.end());
    int info = 0;
    if (!nl::SolveSuperLU(A, b, true, x, info)) return false;
    const double* u = x.data();
    const double* v = x.data() + inner;
    for (int i = 0; i < inner; ++i) {
        if (!std::isfinite(u[i]) || !std::isfinite(v[i])) return false;
        uv[disc.borderCount + i] = {u[i], v[i]};
    }
    return true;
}

// Cumulative arc length along the border loop, one more entry than border nodes.
std::vector<double> ArcLength(const Model& m, const PatchDisc& disc) {
    // Entry i is the length along the loop from border node 0 to node i, and the last entry is the
    // whole perimeter; a unit square gives {0, 1, 2, 3, 4}.
    std::vector<double> s(disc.borderCount + 1, 0.0);
    for (int i = 0; i < disc.borderCount; ++i)
        s[i + 1] = s[i] + Norm(Sub(m.pos[disc.nodes[(i + 1) % disc.borderCount]], m.pos[disc.nodes[i]]));
    return s;
}

// (border position, slot) of the feature points on a disc's border, in loop order.
std::vector<std::pair<int, int>> BorderFeatures(const Model& m, const PatchDisc& disc) {
    std::unordered_map<int, int> slotOf;
    for (size_t k = 0; k < m.featureNode.size(); ++k)
        if (m.featureNode[k] >= 0) slotOf[m.featureNode[k]] = static_cast<int>(k);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < disc.borderCount; ++i)
        if (auto it = slotOf.find(disc.nodes[i]); it != slotOf.end()) out.push_back({i, it->second});
    return out;
}

}  // namespace

// For each model, gathers every path of every non-null slot as a node list, up to kMaxPaths and
// stopping at the first empty path. A path's nodes end at its first object that is not a node. The
// featureCount feature nodes are copied in slot order.
BaseDomainNodes BaseDomainOf(PathSlot* const* slots1, PathSlot* const* slots2, KMeshNode* const* features1,
                             KMeshNode* const* features2, int slotCount, int featureCount) {
    BaseDomainNodes d;
    PathSlot* const* slots[2] = {slots1, slots2};
    KMeshNode* const* features[2] = {features1, features2};
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < slotCount; ++k) {
            const PathSlot* slot = slots[m][k];
            if (!slot) continue;
            for (int p = 0; p < PathSlot::kMaxPaths && !slot->m_paths[p].IsEmpty(); ++p) {
                std::vector<KMeshNode*> nodes;
                for (ZolObject* o : slot->m_paths[p]) {
                    if (o->m_nType != KIND_NODE) break;
                    nodes.push_back(static_cast<KMeshNode*>(o));
                }
                d.paths[m].push_back(std::move(nodes));
            }
        }
        d.features[m].assign(features[m], features[m] + featureCount);
    }
    return d;
}

struct DiscRelayout::Impl {
    Model s, t;
    bool usable = false;
    std::vector<std::pair<int, int>> edges;
    // Model 1's discs, each found once: Disc asks first, Relay again for the ones it lays out.
    struct SourceDisc {
        std::vector<int> patches;
        PatchDisc disc;  // empty (no border) when the patches make no disc
    };
    // Keyed by (a, b) as given, so (b, a) is a separate entry that is looked up again.
    std::map<std::pair<int, int>, SourceDisc> discsS;

    // Model 1's disc around slots a and b; null when its patches make none.
    const SourceDisc* DiscS(int a, int b) {
        auto [it, added] = discsS.try_emplace({a, b});
        SourceDisc& d = it->second;
        // A failed disc is cached too, as an empty one, so it is not searched for again.
        if (added) {
            d.patches = s.PatchesAround(a, b);
            if (d.patches.empty() || !MakeDisc(s, d.patches, d.disc)) d.disc = PatchDisc{};
        }
        return d.disc.borderCount > 0 ? &d : nullptr;
    }
    // Model 2 is cut into patches only once a disc is laid out.
    KMeshPatch* meshT = nullptr;
    std::vector<std::vector<KMeshNode*>> pathsT;
    std::vector<KMeshNode*> featuresT;
    int builtT = 0;  // 0 not yet, 1 built, -1 unusable

    bool ModelT() {
        // Model 2 uses its m_coord positions, the targets of the images. A failed build is
        // remembered and never retried.
        if (builtT == 0) builtT = t.Build(meshT, false, pathsT, featuresT) ? 1 : -1;
        return builtT > 0;
    }
};

DiscRelayout::DiscRelayout(KMeshPatch* meshS, KMeshPatch* meshT, const BaseDomainNodes& domain)
    : m_impl(new Impl) {
    Impl& d = *m_impl;
    // Usable only with model 2 present, the same number of paths on both models, and a successful
    // build of model 1.
    d.usable = meshT && domain.paths[0].size() == domain.paths[1].size() &&
               d.s.Build(meshS, true, domain.paths[0], domain.features[0]);
    if (!d.usable) return;
    d.meshT = meshT;
    d.pathsT = domain.paths[1];
    d.featuresT = domain.features[1];
    // The slots at a path's ends.
    std::unordered_map<const KMeshNode*, int> slotOf;
    for (size_t k = 0; k < domain.features[0].size(); ++k)
        if (domain.features[0][k]) slotOf[domain.features[0][k]] = static_cast<int>(k);
    // Each model 1 path between two distinct feature slots gives one edge, smaller slot first, and
    // repeats are kept once in first-seen order. Paths whose ends are not feature points, or that
    // close on one point, are skipped.
    for (const auto& path : domain.paths[0]) {
        if (path.size() < 2) continue;
        auto a = slotOf.find(path.front()), b = slotOf.find(path.back());
        if (a == slotOf.end() || b == slotOf.end() || a->second == b->second) continue;
        const std::pair<int, int> e = std::minmax(a->second, b->second);
        if (std::find(d.edges.begin(), d.edges.end(), e) == d.edges.end()) d.edges.push_back(e);
    }
}

DiscRelayout::~DiscRelayout() { delete m_impl; }

bool DiscRelayout::Usable() const { return m_impl->usable; }

const std::vector<std::pair<int, int>>& DiscRelayout::Edges() const { return m_impl->edges; }

std::vector<int> DiscRelayout::Patches(int a, int b) const {
    return m_impl->usable ? m_impl->s.PatchesAround(a, b) : std::vector<int>{};
}

const std::vector<int>& DiscRelayout::PatchesAt(const KMeshNode* n) const {
    // Returned by reference for unknown nodes and when unusable, so it must outlive every call.
    static const std::vector<int> none;
    if (!m_impl->usable) return none;
    auto it = m_impl->s.index.find(n);
    return it == m_impl->s.index.end() ? none : m_impl->s.nodePatches[it->second];
}

const std::vector<double>& DiscRelayout::PatchAreas() const { return m_impl->s.patchArea; }

bool DiscRelayout::Disc(int a, int b, std::vector<int>& patches, std::vector<KMeshNode*>& innerNodes) {
    patches.clear();
    innerNodes.clear();
    const Impl::SourceDisc* found = m_impl->usable ? m_impl->DiscS(a, b) : nullptr;
    if (!found) return false;
    const Model& s = m_impl->s;
    const PatchDisc& disc = found->disc;
    patches = found->patches;
    // Inner nodes are the ones after the border in disc.nodes, mapped back to the model's nodes.
    for (size_t i = disc.borderCount; i < disc.nodes.size(); ++i) innerNodes.push_back(s.nodes[disc.nodes[i]]);
    return true;
}

int DiscRelayout::Relay(int a, int b) {
    // Returns -1 on any failure, before any image is written; otherwise returns the number of
    // nodes given new images.
    if (!m_impl->usable || !m_impl->ModelT()) return -1;
    const Model& s = m_impl->s;
    const Model& t = m_impl->t;
    const Impl::SourceDisc* found = m_impl->DiscS(a, b);
    PatchDisc dT;
    const std::vector<int> patchesT = t.PatchesAround(a, b);
    if (!found || patchesT.empty() || !MakeDisc(t, patchesT, dT)) return -1;
    PatchDisc dS = found->disc;  // its border is laid out below
    // The same feature points around both borders, in the same turn.
    const auto cornersS = BorderFeatures(s, dS), cornersT = BorderFeatures(t, dT);
    const size_t c = cornersS.size();
    if (c < 3 || cornersT.size() != c) return -1;
    // shift is the rotation that lines model 2's corners up with model 1's: slots {4, 7, 9} on
    // model 1 and {9, 4, 7} on model 2 match at shift 1. If it stays c, no rotation fits, as when
    // the corners turn the opposite way.
    size_t shift = c;
    for (size_t k = 0; k < c && shift == c; ++k) {
        bool same = true;
        for (size_t i = 0; i < c && same; ++i) same = cornersT[(i + k) % c].second == cornersS[i].second;
        if (same) shift = k;
    }
    if (shift == c) return -1;
    std::vector<int> slots;
    for (const auto& [i, slot] : cornersS) slots.push_back(slot);
    std::sort(slots.begin(), slots.end());
    if (std::adjacent_find(slots.begin(), slots.end()) != slots.end()) return -1;  // a slot met twice

    // Model 1's border by its arc length on the unit circle; model 2's corners at the same
    // angles, its nodes between them by its own arc length.
    constexpr double kTurn = 2.0 * std::numbers::pi;
    const std::vector<double> arcS = ArcLength(s, dS), arcT = ArcLength(t, dT);
    if (!(arcS.back() > 0.0) || !(arcT.back() > 0.0)) return -1;
    for (int i = 0; i < dS.borderCount; ++i) {
        // Border node i gets 2π times its share of the perimeter as its angle, so node 0 sits at
        // angle 0.
        const double angle = kTurn * arcS[i] / arcS.back();
        dS.border.push_back({std::cos(angle), std::sin(angle)});
    }
    dT.border.assign(dT.borderCount, V2{0, 0});
    for (size_t i = 0; i < c; ++i) {
        const double a0 = kTurn * arcS[cornersS[i].first] / arcS.back();
        // The last interval wraps back to the first corner, so a full turn is added to keep a1
        // above a0.
        const double a1 = kTurn * arcS[cornersS[(i + 1) % c].first] / arcS.back() + (i + 1 == c ? kTurn : 0.0);
        const int t0 = cornersT[(i + shift) % c].first, t1 = cornersT[(i + 1 + shift) % c].first;
        // Model 2's interval may pass its node 0, so the perimeter is added to its end and to the
        // nodes past the wrap. For example, model 1 corners at arcs 0 and 3 of a perimeter of 12
        // give angles 0 and π/2. A model 2 node at arc 1, between corners at arcs 0 and 4, then
        // lands at π/8.
        const double l0 = arcT[t0], l1 = arcT[t1] + (t1 <= t0 ? arcT.back() : 0.0);
        if (!(l1 > l0)) return -1;
        // Walks from corner t0 up to, but not including, t1; t1 is placed by the next interval.
        for (int j = t0; j == t0 || j % dT.borderCount != t1; ++j) {
            const int at = j % dT.borderCount;
            const double l = arcT[at] + (j >= dT.borderCount ? arcT.back() : 0.0);
            const double angle = a0 + (l - l0) / (l1 - l0) * (a1 - a0);
            dT.border[at] = {std::cos(angle), std::sin(angle)};
        }
    }

    std::vector<V2> uvS, uvT;
    if (!LayOut(s, dS, {}, uvS)) return -1;
    // a and b of model 2 where model 1's layout put them.
    std::vector<std::pair<int, V2>> pinned;
    for (int slot : {a, b}) {
        // Both feature points must be inner nodes of both discs, so one lying on a border fails
        // the relay.
        const auto atS = std::find(dS.nodes.begin() + dS.borderCount, dS.nodes.end(), s.featureNode[slot]);
        const auto atT = std::find(dT.nodes.begin() + dT.borderCount, dT.nodes.end(), t.featureNode[slot]);
        if (atS == dS.nodes.end() || atT == dT.nodes.end()) return -1;
        pinned.push_back({static_cast<int>(atT - dT.nodes.begin()), uvS[atS - dS.nodes.begin()]});
    }
    if (!LayOut(t, dT, pinned, uvT)) return -1;

    // Model 2's laid-out triangles in a grid of cells over the unit disc's box.
    std::unordered_map<int, int> localT;
    for (int i = 0; i < static_cast<int>(dT.nodes.size()); ++i) localT[dT.nodes[i]] = i;
    // cells is the floor of the square root of the triangle count, at least 1, so 100 triangles
    // make a 10 x 10 grid over [-1, 1]². cellOf clamps, so points outside the box use an edge
    // cell.
    const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(dT.tris.size()))));
    auto cellOf = [&](double x) { return std::clamp(static_cast<int>((x + 1.0) * 0.5 * cells), 0, cells - 1); };
    std::vector<std::vector<int>> grid(static_cast<size_t>(cells) * cells);
    std::vector<std::array<int, 3>> trisT;
    for (int tri : dT.tris) {
        const std::array<int, 3> l{localT[t.tris[tri][0]], localT[t.tris[tri][1]], localT[t.tris[tri][2]]};
        V2 lo{1e300, 1e300}, hi{-1e300, -1e300};
        for (int k = 0; k < 3; ++k)
            for (int q = 0; q < 2; ++q) lo[q] = std::min(lo[q], uvT[l[k]][q]), hi[q] = std::max(hi[q], uvT[l[k]][q]);
        // A triangle is listed in every cell its bounding box covers, so a point's own cell holds
        // each triangle that could contain it.
        for (int y = cellOf(lo[1]); y <= cellOf(hi[1]); ++y)
            for (int x = cellOf(lo[0]); x <= cellOf(hi[0]); ++x)
                grid[static_cast<size_t>(y) * cells + x].push_back(static_cast<int>(trisT.size()));
        trisT.push_back(l);
    }
    // Each inner node of model 1 takes the point of model 2 at its layout position: in the
    // triangle that holds it, or, where pinning folded model 2's layout, the nearest one.
    std::vector<std::pair<KMeshNode*, V3>> moves;
    for (int i = dS.borderCount; i < static_cast<int>(dS.nodes.size()); ++i) {
        const int v = dS.nodes[i];
        // The two pinned feature points keep the images they have.
        if (v == s.featureNode[a] || v == s.featureNode[b]) continue;
        const V2& p = uvS[i];
        int best = -1;
        std::array<double, 3> bestW{};
        double bestMin = -1e300;
        for (int q : grid[static_cast<size_t>(cellOf(p[1])) * cells + cellOf(p[0])]) {
            const auto& l = trisT[q];
            const auto w = Barycentric(p, uvT[l[0]], uvT[l[1]], uvT[l[2]]);
            const double least = std::min({w[0], w[1], w[2]});
            // The triangle whose least barycentric weight is largest wins. One that contains p has
            // all weights at 0 or more; otherwise the one with the least negative weight is
            // chosen.
            if (least > bestMin) bestMin = least, best = q, bestW = w;
        }
        // A cell with no triangles leaves no candidate and fails the relay.
        if (best < 0) return -1;
        double sum = 0.0;
        // Negative weights are clamped to 0 and the rest renormalized, so a point outside the
        // chosen triangle still lands on it.
        for (double& w : bestW) sum += (w = std::max(w, 0.0));
        if (!(sum > 0.0)) return -1;
        V3 x{0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int q = 0; q < 3; ++q) x[q] += bestW[k] / sum * t.pos[dT.nodes[trisT[best][k]]][q];
        moves.push_back({s.nodes[v], x});
    }
    // Images are written only after every node has found one, so a failed relay leaves model 1's
    // images as they were.
    for (const auto& [node, x] : moves)
        for (int q = 0; q < 3; ++q) node->m_mappedCoord[q] = x[q];
    return static_cast<int>(moves.size());
}
