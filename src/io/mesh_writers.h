#pragma once
// Mesh writers. Writing renumbers the mesh: every written node's m_nIndex becomes the number it
// was written under, so later operations see the file's numbering.

#include <cstdio>
#include <string>

class KMeshPatch;

// The vertex line format: six decimals ("v %.6f %.6f %.6f\n"), unless every coordinate lies
// below 0.01 in magnitude, where six decimals would keep almost no digit of a tiny model: then
// nine significant digits ("v %.9g %.9g %.9g\n").
const char* VertexLineFormat(double largestMagnitude);
double LargestCoordinate(const KMeshPatch& mesh);

// OBJ text: "v x y z" per node (coordinates rounded to single precision, VertexLineFormat), then
// "f " and one "i " per corner for every face, in list order; nodes numbered from 1.
void WriteOBJ(std::FILE* file, KMeshPatch& mesh);
bool WriteOBJFile(const char* path, KMeshPatch& mesh);  // false when the file cannot be created

// Path of the second model's file: "(2)" inserted in front of the last four characters
// (a.obj -> a(2).obj). A path of fewer than four characters gets it in front.
std::string SecondModelPath(const std::string& path);

// Extension after the last dot of the file name, without the dot; empty when there is none.
std::string FileExtension(const std::string& path);
// Case-insensitive comparison of the extension with ext (given without the dot).
bool HasExtension(const std::string& path, const char* ext);
