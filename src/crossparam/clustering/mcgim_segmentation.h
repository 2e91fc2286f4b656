#pragma once
// Segmentation of a mesh into clusters of faces, one per seed face: every face joins the seed
// nearest along a chain of face centres (a discrete geodesic Voronoi partition grown from all
// seeds at once with one heap).

#include <vector>

#include "kernel/zol_object_list.h"

class KMeshFace;
class KMeshNode;
class KMeshPatch;

class MCGIMSegmentation {
public:
    // meshes: the meshes to segment (not owned).
    explicit MCGIMSegmentation(ZolObList* meshes) : m_pMeshList(meshes) {}
    virtual ~MCGIMSegmentation() = default;

    // Recomputes the plane and centre of every face and forgets the seeds.
    void Prepare();
    // Seed face of each node (its first face) under the given cluster number. False when the
    // node has no face or its face is another seed's already (nothing is added then).
    bool AddSeed(KMeshNode* node, int cluster);
    // Grows the clusters over patch: m_nRegion = cluster number, m_clusterDist = distance along
    // face centres from the seed; faces no seed reaches get 0 and 1e10.
    void Grow(KMeshPatch* patch);

    ZolObList m_seedList;  // seed faces, in the order given
    std::vector<int> m_seedClusters;

private:
    ZolObList* m_pMeshList;
};
