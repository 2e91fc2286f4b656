#pragma once
// Texture coordinates and normals an OBJ file gives per face corner ("f v/vt/vn"), kept as read:
// a seam (one vertex with different texture coordinates in its faces) stays a seam, each face
// keeping its own corner values.

#include <cmath>
#include <cstddef>
#include <vector>

struct KCornerAttributes {
    std::vector<float> texCoords;  // u v per "vt" line
    std::vector<float> normals;    // x y z per "vn" line
    // One entry per face corner, the faces in list order and each face's corners in its order:
    // the 0-based "vt" (texIndex) or "vn" (normalIndex) line of the corner. Empty when the model
    // has no such attribute; every entry is valid otherwise (the reader checks them).
    std::vector<int> texIndex;
    std::vector<int> normalIndex;

    bool HasTexCoords() const { return !texIndex.empty(); }
    bool HasNormals() const { return !normalIndex.empty(); }
    bool IsEmpty() const { return texIndex.empty() && normalIndex.empty(); }

    // The attributes at weights b of the triangle whose corners start at entry corner. The normal
    // is brought back to unit length; where the corner normals cancel, the normal of the corner
    // with the largest weight is taken.
    void TexCoordAt(std::size_t corner, const double b[3], double uv[2]) const {
        uv[0] = uv[1] = 0.0;
        for (int k = 0; k < 3; ++k) {
            const float* t = &texCoords[2 * static_cast<std::size_t>(texIndex[corner + k])];
            uv[0] += b[k] * t[0];
            uv[1] += b[k] * t[1];
        }
    }
    void NormalAt(std::size_t corner, const double b[3], double n[3]) const {
        int largest = 0;
        n[0] = n[1] = n[2] = 0.0;
        for (int k = 0; k < 3; ++k) {
            const float* v = &normals[3 * static_cast<std::size_t>(normalIndex[corner + k])];
            for (int c = 0; c < 3; ++c) n[c] += b[k] * v[c];
            if (b[k] > b[largest]) largest = k;
        }
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 1e-12)) {
            const float* v = &normals[3 * static_cast<std::size_t>(normalIndex[corner + largest])];
            for (int c = 0; c < 3; ++c) n[c] = v[c];
            len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
        if (len > 1e-12)
            for (int c = 0; c < 3; ++c) n[c] /= len;
    }
};
