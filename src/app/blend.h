#pragma once
// Blending model 1 between its own shape and its image on model 2, and the "Final Result" export:
// model 1 fully morphed, written with the connectivity it had when it was loaded.

#include <memory>

class CMainFrame;
class CommandTable;
class KMeshPatch;
struct Similarity;

// True when a cross-parameterization method has given every node of model 1 an image on model 2.
bool HasModel1Mapping(const CMainFrame& frame);

// Moves every node of model 1 to (1 - t) m_sourceCoord + t m_mappedCoord (m_sourceCoord itself for
// t < 0.01). With the frame's m_bAlignMorph the images are first brought into model 1's frame by
// FeaturePointAlignment and the rigid part of the motion is turned and scaled rather than
// interpolated by coordinates; t = 1 then shows model 2's shape in model 1's frame. Recomputes the face planes and centres and the node normals, moves the feature point
// markers of model 1's view with their nodes and redraws that view. Model 2 is not touched.
// False, changing nothing, without a model or before a mapping exists.
bool BlendModel(CMainFrame& frame, double t);

// The similarity that best carries model 2's feature points onto model 1's (as loaded) in the
// least-squares sense. False with fewer than three pairs.
bool FeaturePointAlignment(const CMainFrame& frame, Similarity& alignment);
// Console line with the alignment's turn and scale and the feature point pairs' distance before
// and after it.
void PrintAlignmentFigures(const CMainFrame& frame);

// File > Export > Final Result, always in model 2's frame. Refused with a message box when model 1 has no as-loaded copy
// (it was not imported from an OBJ file) or has not been mapped; "cannot save" when the file
// cannot be written.
void OnExportFinalResult(CMainFrame& frame);

// The final result without writing it: a mesh with the copy's faces whose nodes carry the image
// (m_coord and m_mappedCoord) and the as-loaded position (m_sourceCoord). Null when the export
// would be refused.
std::unique_ptr<KMeshPatch> BuildFinalResultMesh(const CMainFrame& frame);
// A coordinate as the Final Result file holds it (single precision, in the vertex line format
// the file's largest coordinate magnitude chooses, see VertexLineFormat), so that figures computed
// from BuildFinalResultMesh can describe the file exactly.
double FinalResultFileValue(double x, double largestMagnitude);

void RegisterBlendCommands(CMainFrame& frame, CommandTable& table);
