#pragma once
// Seed normals: a text file that gives normals for chosen positions of a point set.

class KMeshPatch;

// Reads a count ("%d"), then that many entries of a position ("%f %f %f") and a normal
// ("%f %f %f"). Every node of target whose x, y and z each differ from an entry's position by
// less than 0.001 (differences in single precision) gets that entry's normal in m_normal; when
// several entries match a node the last one wins. Returns false, with the message "Can not open
// the data file" and target untouched, when the file cannot be opened; a short or malformed file
// applies the complete entries before the fault and prints a warning.
bool ReadSeedNormals(KMeshPatch& target, const char* path);
