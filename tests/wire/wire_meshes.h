#pragma once
// Planar and lifted meshes for the wire tests, with node lookup by lattice position.

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "mesh/mesh_patch.h"
#include "support/shapes.h"

namespace wiretest {

constexpr double kPi = 3.14159265358979323846;

// Deterministic noise in [-0.5, 0.5).
class Noise {
public:
    explicit Noise(unsigned seed) : m_state(seed) {}
    double operator()() {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / double(1u << 24) - 0.5;
    }

private:
    unsigned m_state;
};

inline std::vector<KMeshNode*> NodeArray(const KMeshPatch& mesh) {
    std::vector<KMeshNode*> nodes;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) nodes.push_back(n);
    return nodes;
}

// nx x ny nodes at unit spacing, node (i, j) at index j * nx + i; every cell split along its
// diagonal into two counter-clockwise triangles. Interior nodes move by up to jitter / 2 per axis.
//
//   (0,1) --- (1,1)
//     |     /   |
//     |   /     |
//   (0,0) --- (1,0)
inline std::vector<KMeshNode*> MakeGrid(KMeshPatch& mesh, int nx, int ny, double jitter = 0.0,
                                        unsigned seed = 7) {
    Noise noise(seed);
    std::vector<shapes::Vec3> points;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const bool interior = i > 0 && j > 0 && i < nx - 1 && j < ny - 1;
            const double dx = interior ? jitter * noise() : 0.0;
            const double dy = interior ? jitter * noise() : 0.0;
            points.push_back({i + dx, j + dy, 0.0});
        }
    std::vector<int> tri;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i, b = a + 1, c = a + nx + 1, d = a + nx;
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
    shapes::BuildFromTriangles(mesh, points, tri);
    return NodeArray(mesh);
}

// Hexagonal disk of the triangular lattice: every lattice point within `rings` steps of the centre
// (1 + 3 rings (rings + 1) nodes), unit spacing, centred at the origin. Interior nodes move by up
// to jitter / 2 per axis; z = bump * cos(x / rings * 3) * cos(y / rings * 2) lifts the surface off
// the plane when bump is nonzero. isBoundary receives the boundary flag per node.
inline std::vector<KMeshNode*> MakeHexDisk(KMeshPatch& mesh, int rings, double jitter, double bump,
                                           std::vector<char>* isBoundary = nullptr, unsigned seed = 11) {
    Noise noise(seed);
    std::map<std::pair<int, int>, int> index;
    std::vector<shapes::Vec3> points;
    std::vector<char> boundary;
    auto inside = [&](int q, int r) {
        return std::abs(q) <= rings && std::abs(r) <= rings && std::abs(q + r) <= rings;
    };
    for (int r = -rings; r <= rings; ++r)
        for (int q = -rings; q <= rings; ++q) {
            if (!inside(q, r)) continue;
            const bool onBoundary = std::abs(q) == rings || std::abs(r) == rings || std::abs(q + r) == rings;
            double x = q + 0.5 * r, y = r * std::sqrt(3.0) / 2.0;
            if (!onBoundary) {
                x += jitter * noise();
                y += jitter * noise();
            }
            const double z = bump * std::cos(x / rings * 3.0) * std::cos(y / rings * 2.0);
            index[{q, r}] = static_cast<int>(points.size());
            points.push_back({x, y, z});
            boundary.push_back(onBoundary ? 1 : 0);
        }
    std::vector<int> tri;
    for (int r = -rings; r <= rings; ++r)
        for (int q = -rings; q <= rings; ++q) {
            if (inside(q, r) && inside(q + 1, r) && inside(q, r + 1))
                tri.insert(tri.end(), {index[{q, r}], index[{q + 1, r}], index[{q, r + 1}]});
            if (inside(q + 1, r) && inside(q + 1, r + 1) && inside(q, r + 1))
                tri.insert(tri.end(), {index[{q + 1, r}], index[{q + 1, r + 1}], index[{q, r + 1}]});
        }
    shapes::BuildFromTriangles(mesh, points, tri);
    if (isBoundary) *isBoundary = boundary;
    return NodeArray(mesh);
}

// Marks the edges joining consecutive nodes of the chain as a network path: included, so the
// regions stop there, and a base-domain edge, so they count towards junctions.
inline void CutAlong(const std::vector<KMeshNode*>& chain) {
    for (size_t k = 0; k + 1 < chain.size(); ++k)
        if (KMeshEdge* e = FindEdge(chain[k], chain[k + 1])) {
            e->m_bIncluded = 1;
            e->m_bBaseDomainEdge = 1;
        }
}

// Signed area of a triangle face in the (u, v) of its nodes' m_param.
inline double ParamArea(const KMeshFace* f) {
    const KMeshNode* a = f->GetNode(1);
    const KMeshNode* b = f->GetNode(2);
    const KMeshNode* c = f->GetNode(3);
    return 0.5 * ((b->m_param[0] - a->m_param[0]) * (c->m_param[1] - a->m_param[1]) -
                  (c->m_param[0] - a->m_param[0]) * (b->m_param[1] - a->m_param[1]));
}

}  // namespace wiretest
