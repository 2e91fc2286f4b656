#pragma once
// The map as a file (File > Export > Map, kelvarino-cli run --map) and the final result rebuilt
// from one (kelvarino-cli remap): for every vertex of model 1 as loaded, the face of model 2 as
// loaded that holds its image and the image's barycentric weights there.

#include <memory>
#include <string>
#include <vector>

#include "io/map_file.h"

class CMainFrame;
class CommandTable;
class KMeshPatch;

// The map of the last run. False, with the reason in plain words, when model 1 has no image yet,
// model 2 was not loaded from an OBJ file, or a face holding an image is not a triangle.
bool BuildModelMap(const CMainFrame& frame, std::vector<MapEntry>& entries, int& faces2, std::string& why);

// The final result from a map: model 1's faces (its copy as loaded), every vertex at the point of
// model 2 (as loaded) its entry names. Null, with the reason, when the map does not fit the models.
std::unique_ptr<KMeshPatch> MeshFromMap(const KMeshPatch& model1, const KMeshPatch& model2,
                                        const std::vector<MapEntry>& entries, int faces2, std::string& why);

// File > Export > Map: asks for a .map file and writes it; refusals and failures in a message box.
void OnExportMap(CMainFrame& frame);

void RegisterMapCommands(CMainFrame& frame, CommandTable& table);
