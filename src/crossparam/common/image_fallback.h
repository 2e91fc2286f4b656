#pragma once
// The last resort of both methods' mappings: a node of model 1 that no patch could place takes the
// image of the nearest node (along the mesh edges) that has one.

#include <unordered_set>

class KMeshNode;
class KMeshPatch;

struct NeighbourImages {
    int given = 0;  // nodes that took a neighbour's image
    int left = 0;   // nodes no imaged node can reach (another component): still without an image
};

// Every node of mesh not in imaged gets the m_mappedCoord of its nearest node in imaged.
NeighbourImages GiveImagesFromNeighbours(KMeshPatch* mesh, const std::unordered_set<const KMeshNode*>& imaged);
