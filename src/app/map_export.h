#pragma once
// The map as a file (File > Export > Map, kelvarino-cli run --map) and the final result rebuilt
// from one (kelvarino-cli remap): for every vertex of model 1 as loaded, the face of model 2 as
// loaded that holds its image and the image's barycentric weights there.

#include <memory>
#include <string>
#include <vector>

#include "io/map_file.h"
#include "io/mesh_writers.h"

class CMainFrame;
class CommandTable;
class KMeshPatch;
struct KCornerAttributes;

// The map of the last run. False, with the reason in plain words, when model 1 has no image yet,
// model 2 was not loaded from an OBJ file, or a face holding an image is not a triangle.
bool BuildModelMap(const CMainFrame& frame, std::vector<MapEntry>& entries, int& faces2, std::string& why);

// The final result from a map: model 1's faces (its copy as loaded), every vertex at the point of
// model 2 (as loaded) its entry names. Null, with the reason, when the map does not fit the models.
std::unique_ptr<KMeshPatch> MeshFromMap(const KMeshPatch& model1, const KMeshPatch& model2,
                                        const std::vector<MapEntry>& entries, int faces2, std::string& why);

// Model 2's texture coordinates and normals at the images: for every map entry the corner values of
// its face (faces of cornerCounts corners each, in the order attributes describes) weighted by its
// barycentric weights, normals brought to unit length. False, with the reason, when the faces do
// not fit the attributes or a face holding an image is not a triangle.
bool TransferAttributes(const KCornerAttributes& attributes, const std::vector<int>& cornerCounts,
                        const std::vector<MapEntry>& entries, VertexAttributes& out, std::string& why);

// The attributes the final result of the frame's last run carries per vertex of model 1 (as
// loaded): empty when the frame's switch is off or model 2 has none. When they cannot be made,
// says why on the console in one line and leaves them empty.
VertexAttributes Model1Attributes(const CMainFrame& frame);

// File > Export > Map: asks for a .map file and writes it; refusals and failures in a message box.
void OnExportMap(CMainFrame& frame);

void RegisterMapCommands(CMainFrame& frame, CommandTable& table);
