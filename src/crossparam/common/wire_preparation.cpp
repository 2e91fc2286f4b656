/*
 * Readies a mesh's corner angles, edge lengths and path flags before a wire network is built.
 * WireLinkCleaner empties the nodes' wire link lists on both meshes when it goes out of scope.
 */
#include "crossparam/common/wire_preparation.h"

#include "mesh/mesh_patch.h"
#include "wire/wire_network.h"

void PrepareForWireNetwork(KMeshPatch* mesh, PathEdgeFlag flag) {
    ComputeCornerAngles(mesh);
    for (KMeshEdge* e : Items<KMeshEdge>(mesh->m_edgeList)) {
        // Setting the length to -1 before GetLength gives the fresh length the header promises.
        e->m_length = -1.0;
        e->GetLength();
        const unsigned char path = e->m_bIncluded ? 1 : 0;
        e->m_bPathEdge = flag == PathEdgeFlag::PathEdge ? path : 0;
        e->m_bBaseDomainEdge = flag == PathEdgeFlag::BaseDomainEdge ? path : 0;
    }
}

WireLinkCleaner::~WireLinkCleaner() {
    for (KMeshPatch* mesh : m_meshes)
        if (mesh)
            for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->m_linkList.RemoveAll();
}
