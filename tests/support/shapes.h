#pragma once
// Small meshes built in code for tests. Every closed shape lists its triangles
// counter-clockwise seen from outside, so face normals point outwards.
//
//   MakeTetrahedron  4 nodes,  6 edges,  4 faces   (V - E + F = 2)
//   MakeOctahedron   6 nodes, 12 edges,  8 faces   (V - E + F = 2)
//   MakeIcosphere    10 * 4^k + 2 nodes on the unit sphere (k midpoint subdivisions)
//   MakeTorus        nu * nv nodes, genus 1        (V - E + F = 0)
//   MakeTriangle / MakeTwoTriangleStrip: open meshes with boundary edges

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "mesh/mesh_patch.h"

namespace shapes {

struct Vec3 {
    double x, y, z;
};

// Clears the patch and builds it from points and triangles (0-based corner numbers).
inline void BuildFromTriangles(KMeshPatch& patch, const std::vector<Vec3>& points,
                               const std::vector<int>& triangles) {
    patch.ClearAll();
    for (const Vec3& p : points) patch.AddNode(p.x, p.y, p.z);
    std::vector<int> counts(triangles.size() / 3, 3);
    patch.BuildTopology(triangles.data(), counts.data(), static_cast<int>(counts.size()));
}

inline void MakeTetrahedron(KMeshPatch& patch) {
    BuildFromTriangles(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                       {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
}

inline void MakeOctahedron(KMeshPatch& patch) {
    BuildFromTriangles(patch, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                       {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});
}

// Icosahedron refined `subdivisions` times by splitting every triangle into four, new points
// pushed onto the unit sphere. Optional jitter (a fraction of the edge length, deterministic)
// makes edge lengths uneven so that shortest paths are unique and not grid-aligned.
inline void MakeIcosphere(KMeshPatch& patch, int subdivisions, double jitter = 0.0) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Vec3> p = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<int> tri = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                            4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                            6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    auto normalize = [](Vec3& v) {
        double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        v = {v.x / l, v.y / l, v.z / l};
    };
    for (Vec3& v : p) normalize(v);
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            Vec3 m = {(p[a].x + p[b].x) / 2, (p[a].y + p[b].y) / 2, (p[a].z + p[b].z) / 2};
            normalize(m);
            p.push_back(m);
            mid[key] = static_cast<int>(p.size()) - 1;
            return static_cast<int>(p.size()) - 1;
        };
        std::vector<int> next;
        for (size_t f = 0; f < tri.size(); f += 3) {
            int a = tri[f], b = tri[f + 1], c = tri[f + 2];
            int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        tri.swap(next);
    }
    if (jitter > 0.0) {
        const double step = jitter * 1.1 / (1 << subdivisions);
        unsigned state = 12345u;
        auto rnd = [&]() {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / double(1u << 24) - 0.5;
        };
        for (Vec3& v : p) {
            v = {v.x + step * rnd(), v.y + step * rnd(), v.z + step * rnd()};
            normalize(v);
        }
    }
    BuildFromTriangles(patch, p, tri);
}

// Torus around the z axis: nu steps around the big circle of radius R, nv around the tube of
// radius r.
inline void MakeTorus(KMeshPatch& patch, int nu, int nv, double R = 2.0, double r = 0.7) {
    std::vector<Vec3> p;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
            p.push_back(
                {(R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    std::vector<int> tri;
    auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
    BuildFromTriangles(patch, p, tri);
}

// One triangle: three boundary edges.
inline void MakeTriangle(KMeshPatch& patch) {
    BuildFromTriangles(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
}

// Two triangles sharing the diagonal of the unit square:
//   3 --- 2
//   |   / |
//   | /   |
//   0 --- 1
inline void MakeTwoTriangleStrip(KMeshPatch& patch) {
    BuildFromTriangles(patch, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
}

}  // namespace shapes
