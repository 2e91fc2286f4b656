#pragma once
// The polygon mesh every model is held in: nodes, edges and faces in three linked lists,
// owned by a KMeshPatch. Element indices are 1-based positions in the patch's lists.
// Besides geometry and adjacency the elements carry the scratch and result members the
// path searches, the wire parameterization and both cross-parameterization methods use.

#include <functional>
#include <memory>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/zol_object_list.h"
#include "kernel/zol_pool.h"
#include "mesh/corner_attributes.h"

class KMeshPatch;
class KMeshEdge;
class KMeshFace;

// Kind numbers kept in ZolObject::m_nType.
enum KMeshElementKind { KIND_NODE = 0, KIND_EDGE = 1, KIND_FACE = 2, KIND_EDGENODE = 3, KIND_FACENODE = 4 };

// Objects the cross-parameterization code keeps in a node's m_pAttachList derive from this,
// so that the patch can delete them when it is cleared.
struct KAttachedObject : ZolObject {
    virtual ~KAttachedObject() = default;
};

// Plain list of integers with head, tail and count.
struct KIntListNode {
    int value;
    KIntListNode* next;
    KIntListNode* prev;
};
struct KIntList {
    KIntListNode* head = nullptr;
    KIntListNode* tail = nullptr;
    int count = 0;
    void AddTail(int v);
    void AddHead(int v);
    void Clear();
    // The values from head to tail.
    std::vector<int> Values() const {
        std::vector<int> values;
        values.reserve(count);
        for (const KIntListNode* p = head; p; p = p->next) values.push_back(p->value);
        return values;
    }
};

class KMeshNode : public ZolObject {
public:
    KMeshNode();
    virtual ~KMeshNode();
    KMeshNode(const KMeshNode&) = delete;
    ZOL_POOLED(KMeshNode)
    KMeshNode& operator=(const KMeshNode&) = delete;

    // The members are ordered so that no padding is left between them: a big mesh holds
    // millions of nodes, edges and faces, and every byte of them is touched when it is read.
    int m_nIndex = 0;
    KMeshNode* m_pSourceNode = nullptr;
    ZolObList m_linkList;
    int m_nIdentifiedPatchIndex = -1;
    int m_nPathIndex = -1;
    ZolObList* m_pAttachList = nullptr;  // owned, with its objects; freed by ClearAll
    ZolObList m_predList;
    KIntList m_intList;
    int m_nFeatureIndex = -1;
    int m_nPointSize = -1;
    int m_bBoundary = 0;
    unsigned char m_bIncluded = 0;
    unsigned char m_bJunction = 0;
    unsigned char m_bFixed = 0;  // wire parameterization
    ZolObList m_faceList;
    ZolObList m_edgeList;
    double m_param[2] = {0, 0};
    double m_coord[3] = {0, 0, 0};
    double m_sourceCoord[3] = {0, 0, 0};
    double m_mappedCoord[3] = {0, 0, 0};
    double m_domainCoord[3] = {0, 0, 0};
    double m_normal[3] = {0, 0, 0};
    KMeshPatch* m_pPatch = nullptr;
    double m_shadeValue = 0.0;
    double m_colorValue = -1.0;
    int m_nVarIndex = -1;  // wire parameterization
    int m_nPathNo = 0;     // clustering method
    double m_weight = 0.0;  // wire parameterization
    // smoothing across patch boundaries
    double m_flatCoord[2] = {0, 0};

    void GetPosition(double& x, double& y, double& z) const {
        x = m_coord[0];
        y = m_coord[1];
        z = m_coord[2];
    }
    void SetPosition(double x, double y, double z) {
        m_coord[0] = x;
        m_coord[1] = y;
        m_coord[2] = z;
    }
    void GetNormal(double& x, double& y, double& z) const {
        x = m_normal[0];
        y = m_normal[1];
        z = m_normal[2];
    }
    // Unit sum of the face plane normals; a node without faces (or whose face normals cancel)
    // gets the zero vector instead of NaN.
    void ComputeNormal();
    // One-ring neighbours in cyclic (counter-clockwise) order appended to list; adds nothing
    // at a node whose edges are all boundary, and leaves list empty when the walk meets an
    // open boundary or a face that is not a triangle around the node.
    void GetRingNodes(ZolObList& list) const;
    int PopFrontInt();  // -1 when empty
    void RemoveInt(int value);
    void ClearIntList() { m_intList.Clear(); }
};

// Straight-line distance between two nodes.
inline double NodeDistance(const KMeshNode* a, const KMeshNode* b) {
    return Distance3(a->m_coord, b->m_coord);
}

class KMeshEdge : public ZolObject {
public:
    KMeshEdge();
    virtual ~KMeshEdge();  // deletes the edge nodes it holds
    KMeshEdge(const KMeshEdge&) = delete;
    ZOL_POOLED(KMeshEdge)
    KMeshEdge& operator=(const KMeshEdge&) = delete;

    // Ordered without padding, as the node's members.
    int m_nIndex = 0;
    ZolObList m_curveList;
    int m_bBoundary = 0;
    unsigned char m_bCurveForward = 0;
    unsigned char m_bBaseDomainEdge = 0;
    unsigned char m_bVisited = 0;
    unsigned char m_bPathEdge = 0;  // wire network
    KMeshNode* m_pStartNode = nullptr;
    KMeshNode* m_pEndNode = nullptr;
    KMeshFace* m_pLeftFace = nullptr;
    KMeshFace* m_pRightFace = nullptr;
    KMeshPatch* m_pPatch = nullptr;
    double m_length = -1.0;
    int m_bIncluded = 0;
    ZolObList m_edgeNodeList;  // owned BRV_ATTRIB_EDGENODE objects, by increasing m_t
    // geodesic field strips
    ZolObList m_stripList;

    double GetLength();  // cached; reset m_length to -1 after moving an end node
    KMeshNode* GetOtherNode(const KMeshNode* node) const {
        return node == m_pStartNode ? m_pEndNode : m_pStartNode;
    }
    bool HasNode(const KMeshNode* node) const { return node == m_pStartNode || node == m_pEndNode; }
};

class KMeshFace : public ZolObject {
public:
    static constexpr int kMaxEdges = 8;

    KMeshFace();
    virtual ~KMeshFace();
    KMeshFace(const KMeshFace&) = delete;
    ZOL_POOLED(KMeshFace)
    KMeshFace& operator=(const KMeshFace&) = delete;

    // Ordered without padding, as the node's members.
    int m_nRegion = -1;
    ZolObList m_tempNodeList;
    double m_center[3] = {0, 0, 0};
    double m_area = 0.0;
    double m_plane[4] = {0, 0, 0, 0};
    int m_nIndex = 0;
    int m_nEdgeNum = 0;
    // Direction flags (1 start-to-end, 0 end-to-start), one byte each to keep faces small.
    unsigned char m_edgeForward[kMaxEdges] = {0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char m_bHighlight = 0;
    KMeshEdge* m_edges[kMaxEdges] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    KMeshPatch* m_pPatch = nullptr;
    // wire network: one value per corner. The three arrays share one block that
    // EnsureCornerArrays allocates on first use, so meshes that never get parameterized
    // do not pay for them.
    double* m_cornerAngle = nullptr;
    double* m_cornerU = nullptr;
    double* m_cornerV = nullptr;
    double m_uvBox[4] = {0, 0, 0, 0};
    // clustering method
    double m_clusterDist = 0.0;

    void EnsureCornerArrays();

    // k counts from 1 to m_nEdgeNum; out of range gives null / false.
    KMeshNode* GetNode(int k) const;
    KMeshEdge* GetEdge(int k) const { return (k >= 1 && k <= m_nEdgeNum) ? m_edges[k - 1] : nullptr; }
    bool IsEdgeForward(int k) const { return k >= 1 && k <= m_nEdgeNum && m_edgeForward[k - 1] == 1; }
    bool HasNode(const KMeshNode* node) const;
    bool HasEdge(const KMeshEdge* e) const {
        for (int k = 0; k < m_nEdgeNum; ++k)
            if (m_edges[k] == e) return true;
        return false;
    }
    // First corner that is not an end of e (of a triangle on e: the corner across from it).
    KMeshNode* CornerOpposite(const KMeshEdge* e) const {
        for (int k = 1; k <= m_nEdgeNum; ++k) {
            KMeshNode* c = GetNode(k);
            if (c && !e->HasNode(c)) return c;
        }
        return nullptr;
    }
    void ComputePlane();
    void ComputeCenter();
    double ComputeArea();
};

// Positions of the elements of one of a patch's lists, by m_nIndex, kept by the refinement
// operations (paths/mesh_refinement.cpp) so that a split finds the elements it replaces without
// walking the list. It holds while the list's change count is the recorded one.
struct KListPositions {
    std::vector<ZolPosition> positions;
    unsigned changes = 0;
    bool valid = false;
};

class KMeshPatch : public ZolObject {
public:
    KMeshPatch() = default;
    virtual ~KMeshPatch();
    KMeshPatch(const KMeshPatch&) = delete;
    KMeshPatch& operator=(const KMeshPatch&) = delete;

    double* m_seedCoords = nullptr;  // owned, 3 doubles per seed
    int m_nSeedNum = 0;
    int m_nModel = 0;
    int m_bShowScalar = 0;
    int m_bShowSeeds = 0;
    int m_bHidden = 0;
    ZolObList m_faceList;
    ZolObList m_edgeList;
    ZolObList m_nodeList;
    KListPositions m_edgePositions, m_facePositions;
    // Texture coordinates and normals per face corner as the OBJ reader found them; null when the
    // file has none (or they were unusable). Describes the faces as read: operations that change
    // faces do not keep it up to date, so take it right after reading. Cleared by ClearAll.
    std::unique_ptr<KCornerAttributes> m_pCornerAttributes;

    int GetNodeCount() const { return m_nodeList.GetCount(); }
    int GetEdgeCount() const { return m_edgeList.GetCount(); }
    int GetFaceCount() const { return m_faceList.GetCount(); }
    KMeshNode* GetNodeByIndex(int i) const;  // i from 1; null when out of range; walks the list

    // Appends a node at (x, y, z) with the next index.
    KMeshNode* AddNode(double x, double y, double z);
    // Builds faces and edges from polygons given as corner index lists into the node list
    // (0-based); every polygon must have 3..8 valid corners (readers check this). Then computes
    // planes, centres and normals (unless shading is false: a scratch mesh nobody draws or asks
    // for them) and marks the boundary.
    void BuildTopology(const int* corners, const int* cornerCounts, int polygonCount, bool shading = true);
    // Face construction step shared with the refinement operations: the face's corner nodes
    // are in m_tempNodeList. Sets the edge count, joins the face to its corners, finds or
    // creates its edges, then empties m_tempNodeList. A new edge is numbered and appended to
    // the edge list by placeEdge when given (the refinement reuses indices), else at the tail.
    // Returns false, linking nothing, when the face has fewer than 3 or more than 8 corners.
    using EdgePlacer = std::function<void(KMeshEdge*)>;
    bool LinkFace(KMeshFace* face, const EdgePlacer& placeEdge = nullptr);
    void MarkBoundary();
    void ClearAll();

    // Readers (io/mesh_readers.cpp). Each returns false, with the message box "Can not open the
    // data file" and the mesh untouched, when the file cannot be opened (or is no regular file,
    // or is too large); once it is open the mesh is cleared and filled with what the file validly
    // holds. Malformed content never crashes: bad records are skipped with a console warning. A
    // coordinate that is not finite (or beyond 1e15) refuses the whole file: false, the mesh
    // left empty, an ERROR line and a message naming the line. A UTF-8 byte order mark is skipped.
    // The OBJ reader keeps "vt" and "vn" given per face corner in m_pCornerAttributes; one that
    // cannot be used for every face (a corner without one, an index out of range or negative, a
    // line without its numbers) is dropped for the whole model with one WARNING line.
    bool InputOFFFile(const char* path);
    bool InputOBJFile(const char* path);
    bool InputASCFile(const char* path);
    bool InputBSFFile(const char* path);
    bool InputPWNFile(const char* path);
    bool InputBinaryFile(const char* path);

    // Counts for quick reports.
    int CountBoundaryEdges() const;
};

// Edge joining a and b searched in a's edge list; the last match wins.
KMeshEdge* FindEdge(const KMeshNode* a, const KMeshNode* b);
