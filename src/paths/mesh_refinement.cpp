#include "paths/mesh_refinement.h"

#include <cstdio>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace {

bool InSync(const ZolObList& list, const KListPositions& table) {
    return table.valid && table.changes == list.GetChangeCount() &&
           table.positions.size() == static_cast<size_t>(list.GetCount());
}

// Position of obj in list, whose index table is table. m_nIndex is the list position, so the
// table answers at once; it is rebuilt in one walk when the list was changed by other code, and
// a broken numbering falls back to a search.
ZolPosition PositionOf(const ZolObList& list, KListPositions& table, const ZolObject* obj, int index) {
    if (!InSync(list, table)) {
        table.positions.clear();
        for (ZolPosition p = list.GetHeadPosition(); p; p = p->next) table.positions.push_back(p);
        table.changes = list.GetChangeCount();
        table.valid = true;
    }
    if (index >= 1 && index <= list.GetCount()) {
        ZolPosition pos = table.positions[index - 1];
        if (ZolObList::GetAt(pos) == obj) return pos;
    }
    return list.Find(obj);
}

// For an operation that found table in sync with list and then only replaced items in place and
// appended: the appended positions join the table. A table out of sync stays so, and is rebuilt
// when next needed.
void ExtendPositions(const ZolObList& list, KListPositions& table, bool wasInSync) {
    const size_t count = static_cast<size_t>(list.GetCount());
    if (!wasInSync || count < table.positions.size()) return;
    ZolPosition p = list.GetTailPosition();
    for (size_t k = count - table.positions.size(); k > 1; --k) p = p->prev;
    for (; p && table.positions.size() < count; p = p->next) table.positions.push_back(p);
    table.changes = list.GetChangeCount();
}

KMeshFace* NewFace(KMeshPatch* patch, KMeshNode* a, KMeshNode* b, KMeshNode* c, int region) {
    auto* f = new KMeshFace;
    f->m_pPatch = patch;
    f->m_nRegion = region;
    f->m_tempNodeList.AddTail(a);
    f->m_tempNodeList.AddTail(b);
    f->m_tempNodeList.AddTail(c);
    return f;
}

void AppendFace(KMeshPatch* patch, KMeshFace* f) {
    f->m_nIndex = patch->m_faceList.GetCount() + 1;
    patch->m_faceList.AddTail(f);
}

void BuildFace(KMeshPatch* patch, KMeshFace* f, const KMeshPatch::EdgePlacer& placeEdge) {
    if (f->m_tempNodeList.GetCount() != 3) std::printf("(addEdgeNode)ERROR: not a triangle?\n");
    patch->LinkFace(f, placeEdge);
}

// An edge with its two triangles, checked before anything is changed.
struct EdgeSplit {
    KMeshEdge* e = nullptr;
    KMeshNode* s = nullptr;
    KMeshNode* end = nullptr;
    KMeshFace* left = nullptr;
    KMeshFace* right = nullptr;
    KMeshNode* oppLeft = nullptr;
    KMeshNode* oppRight = nullptr;
    ZolPosition edgePos = nullptr;
    ZolPosition leftPos = nullptr;
    ZolPosition rightPos = nullptr;
};

// routine names the caller in the messages.
bool PrepareEdgeSplit(KMeshPatch* patch, KMeshEdge* e, const char* routine, EdgeSplit& s) {
    if (!patch || !e || !e->m_pStartNode || !e->m_pEndNode) {
        std::printf("ERROR: no edge is attached yet!\n");
        return false;
    }
    s.e = e;
    s.s = e->m_pStartNode;
    s.end = e->m_pEndNode;
    s.left = e->m_pLeftFace;
    s.right = e->m_pRightFace;
    // An open boundary (a missing face) has no opposite corner on that side.
    if (s.left && s.right && s.left != s.right) {
        if (s.left->m_nEdgeNum != 3 || s.right->m_nEdgeNum != 3 || !s.left->HasEdge(e) ||
            !s.right->HasEdge(e)) {
            std::printf("(addEdgeNode)ERROR: not a triangle?\n");
            return false;
        }
        s.oppLeft = s.left->CornerOpposite(e);
        s.oppRight = s.right->CornerOpposite(e);
    }
    if (!s.oppLeft || !s.oppRight || s.oppLeft == s.oppRight) {
        std::printf("(%s)ERROR: NULL opp_node\n", routine);
        return false;
    }
    s.edgePos = PositionOf(patch->m_edgeList, patch->m_edgePositions, e, e->m_nIndex);
    s.leftPos = PositionOf(patch->m_faceList, patch->m_facePositions, s.left, s.left->m_nIndex);
    s.rightPos = PositionOf(patch->m_faceList, patch->m_facePositions, s.right, s.right->m_nIndex);
    if (!s.edgePos || !s.leftPos || !s.rightPos) {
        std::printf("(%s)ERROR: the edge is not in this mesh.\n", routine);
        return false;
    }
    return true;
}

// Replaces the checked edge and its two triangles by four triangles around a new node at pos.
// New edges are reported to `created` when given.
KMeshNode* SplitEdge(KMeshPatch* patch, const EdgeSplit& s, const double pos[3],
                     std::vector<KMeshEdge*>* created) {
    const int edgeIndex = s.e->m_nIndex;
    const int leftIndex = s.left->m_nIndex, rightIndex = s.right->m_nIndex;
    const int leftRegion = s.left->m_nRegion, rightRegion = s.right->m_nRegion;

    // An open node search scope's copy of the graph goes out of date here.
    DropSearchGraph(patch);
    const bool edgesInSync = InSync(patch->m_edgeList, patch->m_edgePositions);
    const bool facesInSync = InSync(patch->m_faceList, patch->m_facePositions);
    KMeshNode* n = patch->AddNode(pos[0], pos[1], pos[2]);

    s.s->m_edgeList.Remove(s.e);
    s.end->m_edgeList.Remove(s.e);
    for (KMeshNode* c : {s.s, s.end}) {
        c->m_faceList.Remove(s.left);
        c->m_faceList.Remove(s.right);
    }
    s.oppLeft->m_faceList.Remove(s.left);
    s.oppRight->m_faceList.Remove(s.right);
    delete s.left;
    delete s.right;
    delete s.e;  // and the edge nodes on it

    KMeshFace* f0 = NewFace(patch, s.s, n, s.oppLeft, leftRegion);
    KMeshFace* f1 = NewFace(patch, n, s.end, s.oppLeft, leftRegion);
    KMeshFace* f2 = NewFace(patch, n, s.s, s.oppRight, rightRegion);
    KMeshFace* f3 = NewFace(patch, s.end, n, s.oppRight, rightRegion);
    f0->m_nIndex = leftIndex;
    ZolObList::SetAt(s.leftPos, f0);
    f1->m_nIndex = rightIndex;
    ZolObList::SetAt(s.rightPos, f1);
    AppendFace(patch, f2);
    AppendFace(patch, f3);

    // The first new edge (S-N) takes the old edge's number and place.
    bool reuse = true;
    auto placeEdge = [&](KMeshEdge* ne) {
        if (reuse) {
            ne->m_nIndex = edgeIndex;
            ZolObList::SetAt(s.edgePos, ne);
            reuse = false;
        } else {
            ne->m_nIndex = patch->m_edgeList.GetCount() + 1;
            patch->m_edgeList.AddTail(ne);
        }
        if (created) created->push_back(ne);
    };
    for (KMeshFace* f : {f0, f1, f2, f3}) BuildFace(patch, f, placeEdge);
    ExtendPositions(patch->m_edgeList, patch->m_edgePositions, edgesInSync);
    ExtendPositions(patch->m_faceList, patch->m_facePositions, facesInSync);
    for (KMeshFace* f : {f0, f1, f2, f3}) {
        f->ComputePlane();
        f->ComputeCenter();
    }
    n->ComputeNormal();
    return n;
}

}  // namespace

KMeshNode* addEdgeNode(KMeshPatch* patch, BRV_ATTRIB_EDGENODE* edgeNode) {
    EdgeSplit s;
    if (!edgeNode || !PrepareEdgeSplit(patch, edgeNode->m_pEdge, "addEdgeNode", s)) return nullptr;
    // Read before the split: the edge node may lie on the edge and go with it.
    const double t = edgeNode->m_t;
    double pos[3];
    for (int i = 0; i < 3; ++i) pos[i] = s.s->m_coord[i] + t * (s.end->m_coord[i] - s.s->m_coord[i]);
    return SplitEdge(patch, s, pos, nullptr);
}

KMeshNode* addEdgeNode_with_vitual_edgenode(BRV_ATTRIB_EDGENODE* edgeNode, KMeshPatch* patch) {
    EdgeSplit s;
    if (!edgeNode || !PrepareEdgeSplit(patch, edgeNode->m_pEdge, "addEdgeNode_with_vitual_edgenode", s))
        return nullptr;
    double pos[3];
    edgeNode->GetPosition(pos[0], pos[1], pos[2]);
    std::vector<KMeshEdge*> created;
    KMeshNode* n = SplitEdge(patch, s, pos, &created);
    for (KMeshEdge* e : created) {
        for (int i = 1; i <= 3; ++i) {
            auto* v = new BRV_ATTRIB_EDGENODE;
            v->m_t = 0.25 * i;
            v->m_nVirtual = i;
            v->m_pEdge = e;
            e->m_edgeNodeList.AddTail(v);
        }
    }
    return n;
}

KMeshNode* addFaceNode(BRV_ATTRIB_FACENODE* faceNode, KMeshPatch* patch) {
    KMeshFace* f = faceNode ? faceNode->m_pFace : nullptr;
    if (!patch || !f) {
        std::printf("ERROR: no edge is attached yet!\n");
        return nullptr;
    }
    KMeshNode* c[3] = {f->GetNode(1), f->GetNode(2), f->GetNode(3)};
    if (f->m_nEdgeNum != 3 || !c[0] || !c[1] || !c[2] || c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
        std::printf("(addEdgeNode)ERROR: not a triangle?\n");
        return nullptr;
    }
    const ZolPosition facePos = PositionOf(patch->m_faceList, patch->m_facePositions, f, f->m_nIndex);
    if (!facePos) {
        std::printf("(addFaceNode)ERROR: the face is not in this mesh.\n");
        return nullptr;
    }
    double pos[3];
    faceNode->GetPosition(pos[0], pos[1], pos[2]);
    DropSearchGraph(patch);
    const bool edgesInSync = InSync(patch->m_edgeList, patch->m_edgePositions);
    const bool facesInSync = InSync(patch->m_faceList, patch->m_facePositions);
    KMeshNode* n = patch->AddNode(pos[0], pos[1], pos[2]);

    const int faceIndex = f->m_nIndex;
    for (KMeshNode* corner : c) corner->m_faceList.Remove(f);
    delete f;

    KMeshFace* g[3] = {NewFace(patch, c[0], c[1], n, -1), NewFace(patch, c[1], c[2], n, -1),
                       NewFace(patch, c[2], c[0], n, -1)};
    g[0]->m_nIndex = faceIndex;
    ZolObList::SetAt(facePos, g[0]);
    AppendFace(patch, g[1]);
    AppendFace(patch, g[2]);
    // The old edges stay and get the new faces on the side f had; the spokes are appended.
    for (KMeshFace* face : g) BuildFace(patch, face, nullptr);
    ExtendPositions(patch->m_edgeList, patch->m_edgePositions, edgesInSync);
    ExtendPositions(patch->m_faceList, patch->m_facePositions, facesInSync);
    for (KMeshFace* face : g) {
        face->ComputePlane();
        face->ComputeCenter();
    }
    n->ComputeNormal();
    return n;
}

KMeshNode* addMidEdgeNode(KMeshPatch* patch, KMeshEdge* edge) {
    BRV_ATTRIB_EDGENODE temp;
    temp.m_t = 0.5;
    temp.m_pEdge = edge;
    return addEdgeNode(patch, &temp);
}
