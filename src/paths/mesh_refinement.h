#pragma once
// Turning path points into mesh vertices, in place, on a closed triangle mesh.
//
// An edge split replaces the edge and its two triangles by four edges and four triangles; a face
// split replaces the triangle by three and adds three edges. Either way one node, three edges and
// two faces are added. Replaced elements hand their index and list position to the first new
// element of their kind, new ones are appended, so the rest of the mesh keeps its numbering.
//
// Pointers to the replaced faces and edge, and to edge nodes that lay on the split edge (the
// edge node passed in included, when it was on the edge's list), are invalid afterwards.
// Otherwise the caller keeps ownership of the edge node or face node passed in.
//
// Every operation checks first and then changes: on failure (edge without a face on each side,
// a face that is not a triangle, an unattached point) it prints a console message, returns null
// and leaves the mesh as it was.

class KMeshEdge;
class KMeshNode;
class KMeshPatch;
class BRV_ATTRIB_EDGENODE;
class BRV_ATTRIB_FACENODE;

// Splits edgeNode's edge at its m_t.
KMeshNode* addEdgeNode(KMeshPatch* patch, BRV_ATTRIB_EDGENODE* edgeNode);

// As addEdgeNode, at the edge node's position, and puts three virtual edge nodes (m_t 0.25, 0.5,
// 0.75, m_nVirtual 1, 2, 3) on every edge it creates, to give later paths room around the node.
KMeshNode* addEdgeNode_with_vitual_edgenode(BRV_ATTRIB_EDGENODE* edgeNode, KMeshPatch* patch);

// Splits faceNode's triangle at its position; the three new faces get the default region (-1).
KMeshNode* addFaceNode(BRV_ATTRIB_FACENODE* faceNode, KMeshPatch* patch);

// Splits edge at its midpoint.
KMeshNode* addMidEdgeNode(KMeshPatch* patch, KMeshEdge* edge);
