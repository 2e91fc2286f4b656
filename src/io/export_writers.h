#pragma once
// Point and mesh exports besides OBJ: PWN, PLY, plain point lists, the dual mesh and the
// per-face points. Coordinates are rounded to single precision and written with "%f".
// Writers that number nodes or faces store the written number in m_nIndex.

#include <cstdio>
#include <vector>

class KMeshPatch;

// Per mesh: "%d\n" node count, the positions, then the normals.
void WritePWN(std::FILE* file, const std::vector<KMeshPatch*>& meshes);
// ASCII PLY of one mesh: header with its counts, then nodes (numbered from 0 in the file only;
// their m_nIndex is kept) and faces.
void WritePLY(std::FILE* file, KMeshPatch& mesh);
// "%f %f %f\n" per node of every mesh, no count line.
void WritePointList(std::FILE* file, const std::vector<KMeshPatch*>& meshes);
// OBJ of the dual mesh: one vertex per face (its centroid, faces numbered from 1), one polygon
// per node through the faces around it in turn. Returns false when some face had no corner
// besides its node (the caller tells the user).
bool WriteDualMesh(std::FILE* file, KMeshPatch& mesh);
// "%f %f %f\n" per face: its centroid.
void WriteFacePoints(std::FILE* file, const KMeshPatch& mesh);
