#pragma once
// Mesh writers. Writing renumbers the mesh: every written node's m_nIndex becomes the number it
// was written under, so later operations see the file's numbering.

#include <cstdio>
#include <string>
#include <vector>

class KMeshPatch;

// The vertex line format: six decimals ("v %.6f %.6f %.6f\n"), unless every coordinate lies
// below 0.01 in magnitude, where six decimals would keep almost no digit of a tiny model: then
// nine significant digits ("v %.9g %.9g %.9g\n").
const char* VertexLineFormat(double largestMagnitude);
double LargestCoordinate(const KMeshPatch& mesh);

// Texture coordinates and normals per node, written beside the positions: one "vt u v" and one
// "vn x y z" line per node, and the face corners as "i/i/i" ("i/i" or "i//i" when only one of them
// is given). Empty vectors: the attribute is not written.
struct VertexAttributes {
    std::vector<double> texCoords;  // 2 per node
    std::vector<double> normals;    // 3 per node
    bool IsEmpty() const { return texCoords.empty() && normals.empty(); }
};
// The "vt" lines, then the "vn" lines, of nodes [0, count) (nine significant digits).
void WriteVertexAttributeLines(std::FILE* file, const VertexAttributes& attributes, int count);
// One face corner and the blank after it: "i " without attributes (or with none given), else as above.
void WriteFaceCorner(std::FILE* file, int index, const VertexAttributes* attributes);

// OBJ text: "v x y z" per node (coordinates rounded to single precision, VertexLineFormat), then
// "f " and one "i " per corner for every face, in list order; nodes numbered from 1. With
// attributes (one entry per node), their lines follow the vertex lines and the corners name them.
void WriteOBJ(std::FILE* file, KMeshPatch& mesh, const VertexAttributes* attributes = nullptr);
// False when the file cannot be created.
bool WriteOBJFile(const char* path, KMeshPatch& mesh, const VertexAttributes* attributes = nullptr);

// Path of the second model's file: "(2)" inserted in front of the last four characters
// (a.obj -> a(2).obj). A path of fewer than four characters gets it in front.
std::string SecondModelPath(const std::string& path);

// Extension after the last dot of the file name, without the dot; empty when there is none.
std::string FileExtension(const std::string& path);
// Case-insensitive comparison of the extension with ext (given without the dot).
bool HasExtension(const std::string& path, const char* ext);
