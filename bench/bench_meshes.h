#pragma once
// Test meshes of the benchmark programs, made from the sample models.

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "mesh/mesh_patch.h"

namespace bench {

// mesh's triangles split into four at their edge midpoints `levels` times (flat: no smoothing),
// built into out in one go, as a reader would: elements then lie in memory in creation order and
// the original nodes keep their numbers. out may be mesh itself.
inline void BuildSubdivided(const KMeshPatch& mesh, int levels, KMeshPatch& out) {
    std::vector<double> xyz;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) xyz.insert(xyz.end(), n->m_coord, n->m_coord + 3);
    std::vector<int> tri;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList))
        for (int i = 1; i <= 3; ++i) tri.push_back(f->GetNode(i)->m_nIndex - 1);
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            const int id = static_cast<int>(xyz.size() / 3);
            for (int c = 0; c < 3; ++c) xyz.push_back(0.5 * (xyz[3 * a + c] + xyz[3 * b + c]));
            mid[key] = id;
            return id;
        };
        std::vector<int> next;
        for (size_t f = 0; f < tri.size(); f += 3) {
            const int a = tri[f], b = tri[f + 1], c = tri[f + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        tri.swap(next);
    }
    out.ClearAll();
    for (size_t i = 0; i < xyz.size(); i += 3) out.AddNode(xyz[i], xyz[i + 1], xyz[i + 2]);
    std::vector<int> counts(tri.size() / 3, 3);
    out.BuildTopology(tri.data(), counts.data(), static_cast<int>(counts.size()));
}

}  // namespace bench
