#pragma once
// Smoothing of a model's patch parameterization across patch boundaries. After every wire patch
// has been parameterized on its own, each non-feature node is relaxed with Floater's
// shape-preserving weights in a chart made of its patch and the three patches across its
// curves, and may move into a neighbouring patch when its relaxed position falls there. The
// patches' face and node lists are then rebuilt from the new assignment and every node gets its
// position on its patch's flat triangle (m_domainCoord) and its parameter (m_param).
//
// Needs: patches whose three corners are set in boundary order with curve k running from corner
// k to corner k + 1 (patch mapping), every node's m_domainCoord on its patch triangle, the
// faces' m_cornerAngle, the edges' m_length and the wire network's m_bVisited marks.

#include <vector>

#include "kernel/zol_object_list.h"

class KMeshNode;
class KMeshPatch;
class WirePatch;

struct SmoothingResult {
    int passes = 0;      // relaxation passes run
    int moves = 0;       // nodes that changed patch
    int errors = 0;      // ERROR lines printed
    bool ended = false;  // an error ended the relaxation early
};

// patches: the model's wire patches in index order (patches[i] has index i + 1). The copies of
// faces that straddle two patches are appended to extraFaces (the caller deletes them). Prints
// "iter=%d\n" and returns true.
bool Smoothing_4_2(WirePatch** patches, int count, KMeshPatch* mesh, ZolObList* extraFaces,
                   SmoothingResult* result = nullptr);

// Floater's shape-preserving weights of q with respect to its one-ring, computed in a flattening
// of the ring that keeps edge lengths and scales the angles at q to sum to 2 pi. ring receives
// the ring nodes counter-clockwise (seen from the faces' front) starting across the first edge of
// q that lies inside a patch, weights one positive weight per ring node summing to 1. False when
// the ring is not a closed fan of triangles.
bool ComputeShapePreservingWeights(KMeshNode* q, std::vector<KMeshNode*>& ring, std::vector<double>& weights);
