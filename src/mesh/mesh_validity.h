#pragma once
// What a model must be for the cross-parameterization: one closed, consistently oriented,
// edge-manifold surface with some extent, every vertex on a face. The figures are computed from
// the faces' edge slots, so they are sound even when the topology step met a non-manifold edge
// (an edge keeps only two of its faces as left and right).

#include <string>
#include <vector>

class KMeshPatch;

struct MeshValidity {
    int nodes = 0, edges = 0, faces = 0;
    int components = 0;           // connected pieces of the surface (through shared edges)
    int boundaryEdges = 0;        // edges used by one face
    int nonManifoldEdges = 0;     // edges used by three or more faces
    int nonManifoldEnds[2] = {0, 0};  // node numbers (m_nIndex) of the first such edge
    int misorientedEdges = 0;     // edges used twice in the same direction
    std::vector<int> isolatedNodes;  // node numbers of vertices on no face
    double diagonal = 0.0;        // bounding box diagonal of the vertices on faces
    double area = 0.0;
    double signedVolume = 0.0;    // positive for a closed surface whose faces point outwards
    bool collapsed = false;       // no extent, or no area relative to its extent

    bool OrientationConsistent() const { return misorientedEdges == 0; }
    int Euler() const { return nodes - edges + faces; }
};

MeshValidity CheckMeshValidity(const KMeshPatch& mesh);

// The first fault that makes the mesh unusable as a model, in one plain sentence naming the
// elements involved ("... an edge between vertices 4 and 9 is shared by 3 faces"), or empty when
// there is none. Boundaries are not a fault here: an open model can still be viewed.
std::string DescribeModelFault(const MeshValidity& v);
