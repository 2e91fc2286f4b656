#pragma once
// The wire network of a mesh cut into base-domain patches by its included edges: the patches
// (WirePatch) with their faces, edges, nodes, corners and bounding curves, the curves between
// two patches (WireBndCurve), one WireNode per boundary node and patch, and the whole set
// (WireCollection). WirePatchConstruction builds the network of one mesh.
//
// A network is valid for the mesh state at Construct time. It refers to mesh elements without
// owning them, and every node's m_linkList refers to the node's wire nodes only while the
// network lives: rebuild (Construct) or drop the network before changing the mesh.

#include <span>
#include <vector>

#include "kernel/zol_object_list.h"
#include "mesh/mesh_patch.h"

class WirePatch;

class WireNode : public ZolObject {
public:
    WireNode() = default;
    virtual ~WireNode() = default;

    KMeshNode* m_pNode = nullptr;
    int m_nPatchIndex = 0;
    double m_angle = 0.0;             // sum of the corner angles at the node inside the patch
    double m_normalizedAngle = -1.0;  // corner angle in the parameter polygon; -1 until set
};

class WireBndCurve : public ZolObject {
public:
    WireBndCurve();
    virtual ~WireBndCurve();  // frees its edge list, not the edges
    WireBndCurve(const WireBndCurve&) = delete;
    WireBndCurve& operator=(const WireBndCurve&) = delete;

    WirePatch* m_pLeftPatch = nullptr;   // the patch whose boundary walk created the curve
    WirePatch* m_pRightPatch = nullptr;  // the patch across it; null on the mesh's open boundary
    ZolObList* m_edgeList;               // edges in the left patch's walking order
    double m_length = -1.0;

    WirePatch* GetLeftPatch() const { return m_pLeftPatch; }
    // Sum of the edge lengths (each edge caching its own), cached in m_length.
    double GetLength();
};

class WirePatch : public ZolObject {
public:
    WirePatch();
    virtual ~WirePatch();  // frees the grid, its wire nodes and its lists
    WirePatch(const WirePatch&) = delete;
    WirePatch& operator=(const WirePatch&) = delete;

    int m_nIndex = 0;  // 1-based; the region number of its faces
    KMeshNode* m_corners[3] = {nullptr, nullptr, nullptr};
    double m_cornerUV[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    double m_uMin = 0, m_vMin = 0, m_uMax = 0, m_vMax = 0;
    int m_nGridSize = 0;
    // The grid's cells in one array: cell (a, b) = c = a * size + b holds the faces
    // m_gridFaces[m_gridStart[c] .. m_gridStart[c + 1]) (one array instead of a list per cell: a
    // patch's grid is built for every trial mapping).
    std::vector<KMeshFace*> m_gridFaces;
    std::vector<int> m_gridStart;
    std::vector<int> m_gridOrder;  // each m_gridFaces entry's position in m_faceList
    // True when every triangle's corner parameters and the patch box are finite: then the grid
    // bounds where a face can lie, and a nearest-face search may stop early.
    bool m_bGridFinite = false;
    ZolObList* m_bndCurveList;    // bounding curves in boundary order
    ZolObList* m_faceList;
    ZolObList* m_edgeList;        // edges with a face in the patch
    ZolObList* m_nodeList;        // nodes with an edge in m_edgeList, in mesh order
    ZolObList* m_wireNodeList;    // owned WireNode objects
    ZolObList* m_cornerNodeList;  // corner nodes in boundary order, filled by the caller

    int GetIndex() const { return m_nIndex; }
    ZolObList* GetBndCurveList() const { return m_bndCurveList; }
    bool HasCorners() const { return m_corners[0] && m_corners[1] && m_corners[2]; }
    // 0..2 when n is one of the corners, else -1.
    int CornerIndex(const KMeshNode* n) const {
        for (int j = 0; j < 3; ++j)
            if (m_corners[j] == n) return j;
        return -1;
    }

    // Stores every face's parameter box (from m_cornerU / m_cornerV) in m_uvBox, the patch box,
    // and a 100 x 100 grid listing in each cell the faces whose box overlaps it.
    void BuildGrid();
    // The faces of cell (a, b) along (u, v) in face-list order; empty without a grid or out of range.
    std::span<KMeshFace* const> GetGridCell(int a, int b) const;
    // The same cell's faces' positions in m_faceList.
    std::span<const int> GetGridCellOrder(int a, int b) const;
};

class WireCollection : public ZolObject {
public:
    WireCollection();
    virtual ~WireCollection();  // deletes every curve and patch, then both lists
    WireCollection(const WireCollection&) = delete;
    WireCollection& operator=(const WireCollection&) = delete;

    ZolObList* m_bndCurveList;   // owned WireBndCurve objects
    ZolObList* m_wirePatchList;  // owned WirePatch objects, index order 1..N
};

class WirePatchConstruction {
public:
    WirePatchConstruction() = default;
    virtual ~WirePatchConstruction();
    WirePatchConstruction(const WirePatchConstruction&) = delete;
    WirePatchConstruction& operator=(const WirePatchConstruction&) = delete;

    WireCollection* m_pWireCollection = nullptr;  // the network built last; owned

    // Labels the regions the included edges cut the mesh into and builds one patch per region,
    // the curves between corners (feature points and junctions) and the wire nodes. The caller
    // marks the network edges first (m_bBaseDomainEdge or m_bPathEdge) and fills the face corner
    // angles (ComputeCornerAngles). A region without a boundary edge (a closed mesh cut by
    // nothing) still gets its patch with faces, edges and nodes but no curves and no wire nodes;
    // this, and a boundary walk that cannot close, prints a WARNING and makes the result false.
    bool Construct(KMeshPatch* mesh);

private:
    int LabelRegions(KMeshPatch* mesh);
    bool BuildWirePatches(KMeshPatch* mesh, int regionCount);
    void BuildWireNodes(KMeshPatch* mesh);
};

// Angle of every face at every corner from the node positions (law of cosines, radians), in
// the face's m_cornerAngle. A corner with a zero-length side gets 0.
void ComputeCornerAngles(KMeshPatch* mesh);

// Breadth-first from face over edges that are not included: every face reached whose m_nRegion
// is 0 gets key and is appended to list when given; a face with another region stops the flood.
// Nothing happens when face itself is not 0 or key is 0.
void FloodRegion(KMeshFace* face, int key, ZolObList* list = nullptr);

// Helpers shared with the solvers.
// Position k (1-based) of node among face's corners, 0 when it is not a corner.
int FaceCornerOf(const KMeshFace* face, const KMeshNode* node);
// Angle at corner k of face: m_cornerAngle when filled, else computed from the positions.
double FaceCornerAngle(const KMeshFace* face, int k);
