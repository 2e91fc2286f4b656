#pragma once
// Minimal OBJ reading for tests and benches that need a sample mesh: "v x y z" and
// "f a b c ..." lines (a, a/b, a/b/c and a//c corner forms, 1-based or negative numbers).
// Returns false when the file cannot be read or holds no face.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh_patch.h"

inline bool LoadObjForTest(KMeshPatch& patch, const std::string& path) {
    FILE* fp = std::fopen(path.c_str(), "r");
    if (!fp) return false;
    std::vector<double> xyz;
    std::vector<int> corners, counts;
    char line[4096];
    while (std::fgets(line, sizeof line, fp)) {
        if (line[0] == 'v' && line[1] == ' ') {
            double x = 0, y = 0, z = 0;
            if (std::sscanf(line + 2, "%lf %lf %lf", &x, &y, &z) == 3) xyz.insert(xyz.end(), {x, y, z});
        } else if (line[0] == 'f' && line[1] == ' ') {
            const int vertexCount = static_cast<int>(xyz.size() / 3);
            std::vector<int> poly;
            char* p = line + 2;
            for (;;) {
                char* endp = nullptr;
                long v = std::strtol(p, &endp, 10);
                if (endp == p) break;
                if (v < 0) v += vertexCount + 1;
                poly.push_back(static_cast<int>(v) - 1);
                p = endp;
                while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
            }
            bool ok = poly.size() >= 3 && poly.size() <= KMeshFace::kMaxEdges;
            for (int c : poly) ok = ok && c >= 0 && c < vertexCount;
            if (ok) {
                corners.insert(corners.end(), poly.begin(), poly.end());
                counts.push_back(static_cast<int>(poly.size()));
            }
        }
    }
    std::fclose(fp);
    if (counts.empty()) return false;
    patch.ClearAll();
    for (size_t i = 0; i < xyz.size(); i += 3) patch.AddNode(xyz[i], xyz[i + 1], xyz[i + 2]);
    patch.BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
    return true;
}
