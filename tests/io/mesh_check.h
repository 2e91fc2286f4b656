#pragma once
// Structural check of a mesh as a reader leaves it: consecutive indices, edges joining two
// distinct nodes of this mesh and known to both, faces of 3 to 8 corners whose edges chain
// around them. Shared by the reader tests and the fuzz targets (no test framework needed).

#include <string>

#include "mesh/mesh_patch.h"

// Empty when the mesh is consistent, else a description of the first fault found.
inline std::string CheckMeshStructure(const KMeshPatch& mesh) {
    int i = 0;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        if (!n || n->m_nIndex != ++i || n->m_pPatch != &mesh) return "node " + std::to_string(i);
    }
    i = 0;
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList)) {
        const std::string name = "edge " + std::to_string(++i);
        if (!e || e->m_nIndex != i) return name + ": index";
        if (!e->m_pStartNode || !e->m_pEndNode || e->m_pStartNode == e->m_pEndNode) return name + ": ends";
        if (e->m_pStartNode->m_pPatch != &mesh || e->m_pEndNode->m_pPatch != &mesh)
            return name + ": foreign node";
        if (!e->m_pLeftFace && !e->m_pRightFace) return name + ": no face";
        if ((!e->m_pLeftFace || !e->m_pRightFace) != (e->m_bBoundary != 0)) return name + ": boundary flag";
        if (!e->m_pStartNode->m_edgeList.Find(e) || !e->m_pEndNode->m_edgeList.Find(e))
            return name + ": unknown to its nodes";
    }
    i = 0;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        const std::string name = "face " + std::to_string(++i);
        if (!f || f->m_nIndex != i || f->m_pPatch != &mesh) return name + ": index";
        const int n = f->m_nEdgeNum;
        if (n < 3 || n > KMeshFace::kMaxEdges) return name + ": corner count";
        for (int k = 1; k <= n; ++k) {
            KMeshNode* a = f->GetNode(k);
            KMeshNode* b = f->GetNode(k % n + 1);
            KMeshEdge* e = f->GetEdge(k);
            if (!a || !b || !e || a->m_pPatch != &mesh) return name + ": corner";
            if (!e->HasNode(a) || !e->HasNode(b)) return name + ": edge chain";
            if (!a->m_faceList.Find(f)) return name + ": unknown to its corner";
        }
    }
    return "";
}
