#pragma once
// Checks that the paths of a run form one consistent base domain on both models, from the paths
// themselves (not from a method's own neighbour lists), as either method publishes them: the
// bodies' path slot tables (every constructed path of a pair, path numbers 0, 1, ...) and the
// feature point nodes. A pair may be joined by several paths.
//   - both models have the same pairs with the same number of paths;
//   - every path runs from its first slot's node to its second slot's node over mesh edges, and
//     no two paths share a node or an edge except their end feature points;
//   - around every feature point the paths leave in the same cyclic order on both models;
//   - every face of the network is a triangle of three distinct feature points, and the network
//     has Euler characteristic 2.
// Each problem found is one line of text; an empty list means consistent.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "io/feature_points.h"
#include "mesh/body.h"
#include "io/feature_points.h"
#include "mesh/mesh_patch.h"

namespace base_domain_check {

// A path seen from one end: the other end's slot + 1000 x the path number.
constexpr int kCodeStep = 1000;

struct Network {
    std::set<std::pair<int, int>> paths;       // (pair, path number)
    std::map<int, std::vector<int>> rotation;  // slot -> codes of its paths in ring order
};

inline std::string Pair(int k, int number = 0) {
    std::string s = std::to_string(k / kFeatureSlotNum + 1) + "-" + std::to_string(k % kFeatureSlotNum + 1);
    if (number > 0) {
        s += '#';  // appended piecewise: GCC 12 warns falsely on "#" + string
        s += std::to_string(number);
    }
    return s;
}

// One constructed path of a model: its pair, its number within the pair and its nodes from slot
// i's node to slot j's node.
struct PathRecord {
    int k;
    std::vector<KMeshNode*> nodes;
    int number = 0;
};

// Feature point nodes by slot (null for an empty slot) and the paths of one model.
struct ModelPaths {
    const KMeshNode* fp[kFeatureSlotNum] = {};
    std::vector<PathRecord> paths;
};

// What a method published for model m: the body's path slot table and its feature point nodes.
inline ModelPaths FromPublished(PathSlot* const slots[kPairNum], KMeshNode* const fp[kFeatureSlotNum], int m,
                                std::vector<std::string>& problems) {
    ModelPaths out;
    for (int j = 0; j < kFeatureSlotNum; ++j) out.fp[j] = fp[j];
    for (int k = 0; k < kPairNum; ++k) {
        const PathSlot* slot = slots[k];
        if (!slot) continue;
        for (int p = 0; p < PathSlot::kMaxPaths && !slot->m_paths[p].IsEmpty(); ++p) {
            PathRecord rec{k, {}, p};
            for (ZolObject* o : slot->m_paths[p]) {
                if (o->m_nType != KIND_NODE) {
                    problems.push_back("model " + std::to_string(m + 1) + ": path " + Pair(k, p) +
                                       " holds an item that is not a node");
                    break;
                }
                rec.nodes.push_back(static_cast<KMeshNode*>(o));
            }
            out.paths.push_back(std::move(rec));
        }
    }
    return out;
}

inline Network ReadNetwork(const ModelPaths& in, int m, std::vector<std::string>& problems) {
    Network net;
    const std::string model = "model " + std::to_string(m + 1) + ": ";
    std::set<const KMeshNode*> fps;
    for (int j = 0; j < kFeatureSlotNum; ++j)
        if (in.fp[j]) fps.insert(in.fp[j]);
    std::map<const KMeshNode*, std::string> nodeOwner;
    std::map<const KMeshEdge*, std::string> edgeOwner;
    // For each feature point: (position in its ring, other slot).
    std::map<int, std::vector<std::pair<int, int>>> leaving;

    for (const PathRecord& rec : in.paths) {
        const int k = rec.k, number = rec.number;
        if (!net.paths.insert({k, number}).second)
            problems.push_back(model + "path " + Pair(k, number) + " is listed twice");
        const int i = k / kFeatureSlotNum, j = k % kFeatureSlotNum;
        const std::vector<KMeshNode*>& nodes = rec.nodes;
        if (nodes.size() < 2 || nodes.front() != in.fp[i] || nodes.back() != in.fp[j]) {
            problems.push_back(model + "path " + Pair(k, number) + " does not run between its feature points");
            continue;
        }
        for (size_t p = 0; p < nodes.size(); ++p) {
            if (p > 0 && p + 1 < nodes.size()) {
                if (fps.count(nodes[p]))
                    problems.push_back(model + "path " + Pair(k, number) + " passes a feature point");
                auto [it, fresh] = nodeOwner.emplace(nodes[p], Pair(k, number));
                if (!fresh)
                    problems.push_back(model + "paths " + it->second + " and " + Pair(k, number) +
                                       " share node " + std::to_string(nodes[p]->m_nIndex));
            }
            if (p > 0) {
                const KMeshEdge* e = FindEdge(nodes[p - 1], nodes[p]);
                if (!e) {
                    problems.push_back(model + "path " + Pair(k, number) + " jumps between nodes that share no edge");
                    continue;
                }
                auto [it, fresh] = edgeOwner.emplace(e, Pair(k, number));
                if (!fresh)
                    problems.push_back(model + "paths " + it->second + " and " + Pair(k, number) +
                                       " share an edge");
            }
        }
        // Where the path leaves each end, in the end's ring.
        for (int end = 0; end < 2; ++end) {
            const KMeshNode* x = end == 0 ? nodes.front() : nodes.back();
            const KMeshNode* next = end == 0 ? nodes[1] : nodes[nodes.size() - 2];
            ZolObList ring;
            x->GetRingNodes(ring);
            int at = 0, found = -1;
            for (ZolObject* r : ring) {
                if (r == next) found = at;
                ++at;
            }
            if (found < 0) {
                problems.push_back(model + "path " + Pair(k, number) + " leaves a feature point outside its ring");
                continue;
            }
            leaving[end == 0 ? i : j].push_back({found, (end == 0 ? j : i) + kCodeStep * number});
        }
    }
    for (auto& [slot, list] : leaving) {
        std::sort(list.begin(), list.end());
        for (size_t a = 1; a < list.size(); ++a)
            if (list[a].first == list[a - 1].first)
                problems.push_back(model + "two paths leave feature point " + std::to_string(slot + 1) +
                                   " through the same ring node");
        for (const auto& [pos, other] : list) net.rotation[slot].push_back(other);
    }
    return net;
}

// Same cyclic sequence up to rotation.
inline bool SameCycle(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    for (size_t shift = 0; shift < b.size(); ++shift) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) same = a[i] == b[(i + shift) % b.size()];
        if (same) return true;
    }
    return false;
}

// Quadrilateral faces a method made on purpose by merging two triangles (their corner slots);
// null where every face must be a triangle, empty where any quadrilateral may stand.
using Quads = std::vector<std::array<int, 4>>;

inline bool AllowedQuad(const std::vector<int>& face, const Quads* quads) {
    if (!quads || face.size() != 4) return false;
    if (quads->empty()) return true;
    for (const auto& q : *quads)
        if (std::set<int>(q.begin(), q.end()) == std::set<int>(face.begin(), face.end())) return true;
    return false;
}

inline void CheckFaces(const Network& net, int m, std::vector<std::string>& problems, const Quads* quads = nullptr) {
    const std::string model = "model " + std::to_string(m + 1) + ": ";
    std::set<std::pair<int, int>> used;  // directed network edges (slot, code) already on a face
    int faces = 0;
    for (const auto& [x, around] : net.rotation)
        for (int code0 : around) {
            if (used.count({x, code0})) continue;
            std::vector<int> face;
            int a = x, code = code0;
            for (int guard = 0; guard < 4 * kFeatureSlotNum && !used.count({a, code}); ++guard) {
                used.insert({a, code});
                face.push_back(a);
                // At b, the path just before this one in b's ring order closes the face on one side.
                const int b = code % kCodeStep;
                const auto found = net.rotation.find(b);
                if (found == net.rotation.end()) {
                    face.clear();
                    break;
                }
                const std::vector<int>& ring = found->second;
                const auto it = std::find(ring.begin(), ring.end(), a + kCodeStep * (code / kCodeStep));
                if (it == ring.end()) {
                    face.clear();
                    break;
                }
                const size_t pos = static_cast<size_t>(it - ring.begin());
                code = ring[(pos + ring.size() - 1) % ring.size()];
                a = b;
            }
            ++faces;
            std::set<int> corners(face.begin(), face.end());
            if (corners.size() != face.size() || (face.size() != 3 && !AllowedQuad(face, quads))) {
                std::string text = model + "network face of " + std::to_string(face.size()) + " sides:";
                for (int s : face) {
                    text += ' ';  // appended piecewise: GCC 12 warns falsely on " " + string
                    text += std::to_string(s + 1);
                }
                problems.push_back(text);
            }
        }
    const int v = static_cast<int>(net.rotation.size());
    const int e = static_cast<int>(net.paths.size());
    if (v - e + faces != 2)
        problems.push_back(model + "network Euler characteristic " + std::to_string(v - e + faces) + " (V " +
                           std::to_string(v) + ", E " + std::to_string(e) + ", F " + std::to_string(faces) +
                           ")");
}

inline std::vector<std::string> CheckBaseDomain(const ModelPaths& model1, const ModelPaths& model2,
                                                std::vector<std::string> problems = {},
                                                const Quads* quads = nullptr) {
    const Network s = ReadNetwork(model1, 0, problems);
    const Network t = ReadNetwork(model2, 1, problems);
    for (int j = 0; j < kFeatureSlotNum; ++j)
        if (model1.fp[j] && !s.rotation.count(j))
            problems.push_back("feature point " + std::to_string(j + 1) + " has no path");
    for (const auto& [k, number] : s.paths)
        if (!t.paths.count({k, number}))
            problems.push_back("pair " + Pair(k, number) + " has a path on model 1 only");
    for (const auto& [k, number] : t.paths)
        if (!s.paths.count({k, number}))
            problems.push_back("pair " + Pair(k, number) + " has a path on model 2 only");
    for (const auto& [slot, around] : s.rotation) {
        auto it = t.rotation.find(slot);
        if (it == t.rotation.end() || !SameCycle(around, it->second))
            problems.push_back("feature point " + std::to_string(slot + 1) +
                               " has another neighbour order on model 2");
    }
    CheckFaces(s, 0, problems, quads);
    CheckFaces(t, 1, problems, quads);
    return problems;
}

}  // namespace base_domain_check

namespace base_domain_check {

// The base domain a method published on the two bodies, with its feature point nodes.
inline std::vector<std::string> CheckBaseDomain(KBody* const bodies[2],
                                                KMeshNode* const fp[2][kFeatureSlotNum],
                                                const Quads* quads = nullptr) {
    std::vector<std::string> problems;
    const ModelPaths s = FromPublished(bodies[0]->m_pathSlots, fp[0], 0, problems);
    const ModelPaths t = FromPublished(bodies[1]->m_pathSlots, fp[1], 1, problems);
    return CheckBaseDomain(s, t, problems, quads);
}

// The same for a method object of either kind (its m_pBody and m_fpNodes).
template <class Method>
std::vector<std::string> CheckMethod(const Method& method) {
    KBody* const bodies[2] = {method.m_pBody[0], method.m_pBody[1]};
    // A method that merges triangles into quadrilaterals names them.
    if constexpr (requires { method.m_mergedPatches; }) {
        const Quads quads(method.m_mergedPatches.begin(), method.m_mergedPatches.end());
        return CheckBaseDomain(bodies, method.m_fpNodes, &quads);
    }
    return CheckBaseDomain(bodies, method.m_fpNodes);
}

}  // namespace base_domain_check

namespace base_domain_check {

// Reads a base-domain file ("model i j v1 v2 ..." per line, all numbers from 1) against the two
// meshes it numbers and the feature point tables of those meshes.
inline bool ReadBaseDomainFile(const char* path, KMeshPatch* meshes[2], const FeaturePointTable tables[2],
                               ModelPaths out[2], std::vector<std::string>& problems) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    std::vector<KMeshNode*> nodes[2];
    for (int m = 0; m < 2; ++m) {
        for (KMeshNode* n : Items<KMeshNode>(meshes[m]->m_nodeList)) nodes[m].push_back(n);
        for (int j = 0; j < kFeatureSlotNum; ++j)
            out[m].fp[j] = tables[m][j].type == 0 ? tables[m][j].node : nullptr;
    }
    char line[1 << 16];
    while (std::fgets(line, sizeof line, f)) {
        std::vector<long> v;
        for (char* p = line;;) {
            char* end = nullptr;
            const long x = std::strtol(p, &end, 10);
            if (end == p) break;
            v.push_back(x);
            p = end;
        }
        if (v.empty()) continue;
        if (v.size() < 5 || v[0] < 1 || v[0] > 2 || v[1] < 1 || v[2] <= v[1] || v[2] > kFeatureSlotNum) {
            problems.push_back(std::string("malformed base-domain line: ") + line);
            continue;
        }
        const int m = static_cast<int>(v[0]) - 1;
        PathRecord rec{PairIndex(static_cast<int>(v[1]) - 1, static_cast<int>(v[2]) - 1), {}};
        // Several lines of one pair are its paths in path-number order.
        for (const PathRecord& earlier : out[m].paths)
            if (earlier.k == rec.k) rec.number = earlier.number + 1;
        for (size_t i = 3; i < v.size(); ++i) {
            if (v[i] < 1 || v[i] > static_cast<long>(nodes[m].size())) {
                problems.push_back("base-domain line names no node: " + std::to_string(v[i]));
                break;
            }
            rec.nodes.push_back(nodes[m][v[i] - 1]);
        }
        out[m].paths.push_back(std::move(rec));
    }
    std::fclose(f);
    return true;
}

}  // namespace base_domain_check
