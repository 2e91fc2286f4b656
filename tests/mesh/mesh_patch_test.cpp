#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"

namespace {

// Builds a patch from coordinates and 0-based polygons.
void Build(KMeshPatch& p, const std::vector<std::vector<double>>& pts,
           const std::vector<std::vector<int>>& polys) {
    for (const auto& q : pts) p.AddNode(q[0], q[1], q[2]);
    std::vector<int> corners, counts;
    for (const auto& poly : polys) {
        counts.push_back(static_cast<int>(poly.size()));
        corners.insert(corners.end(), poly.begin(), poly.end());
    }
    p.BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
}

// Regular tetrahedron with every face counter-clockwise seen from outside.
void Tetrahedron(KMeshPatch& p) {
    Build(p, {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
          {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
}

std::vector<KMeshNode*> Nodes(const ZolObList& l) {
    std::vector<KMeshNode*> v;
    for (KMeshNode* n : Items<KMeshNode>(l)) v.push_back(n);
    return v;
}

// The corner / direction / left-right invariants every build must satisfy.
void ExpectConsistent(const KMeshPatch& p) {
    int k = 1;
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) EXPECT_EQ(n->m_nIndex, k++);
    k = 1;
    for (KMeshEdge* e : Items<KMeshEdge>(p.m_edgeList)) {
        EXPECT_EQ(e->m_nIndex, k++);
        EXPECT_EQ(e->m_bBoundary != 0, !e->m_pLeftFace || !e->m_pRightFace);
    }
    k = 1;
    for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
        EXPECT_EQ(f->m_nIndex, k++);
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            KMeshEdge* e = f->GetEdge(c);
            KMeshNode* next = f->GetNode(c % f->m_nEdgeNum + 1);
            EXPECT_EQ(e->GetOtherNode(f->GetNode(c)), next);
            EXPECT_EQ(f->IsEdgeForward(c) ? e->m_pLeftFace : e->m_pRightFace, f);
        }
    }
}

}  // namespace

TEST(MeshPatch, ClosedTetrahedronHasNoBoundaryAndOutwardNormals) {
    KMeshPatch p;
    Tetrahedron(p);
    EXPECT_EQ(p.GetNodeCount(), 4);
    EXPECT_EQ(p.GetEdgeCount(), 6);
    EXPECT_EQ(p.GetFaceCount(), 4);
    EXPECT_EQ(p.CountBoundaryEdges(), 0);
    ExpectConsistent(p);
    for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
        // Outward: the normal points away from the origin, the tetrahedron's centre.
        double dot = 0, len = 0;
        for (int i = 0; i < 3; ++i) {
            dot += f->m_plane[i] * f->m_center[i];
            len += f->m_plane[i] * f->m_plane[i];
        }
        EXPECT_GT(dot, 0.0);
        EXPECT_NEAR(len, 1.0, 1e-12);
        // The plane passes through the centroid.
        EXPECT_NEAR(dot + f->m_plane[3], 0.0, 1e-12);
    }
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) {
        EXPECT_FALSE(n->m_bBoundary);
        double dot = 0;
        for (int i = 0; i < 3; ++i) dot += n->m_normal[i] * n->m_coord[i] / std::sqrt(3.0);
        EXPECT_NEAR(dot, 1.0, 1e-12);  // vertex normal of a regular tetrahedron is radial
    }
}

TEST(MeshPatch, OpenConfigurations) {
    {  // single triangle: everything boundary, the triangle is every edge's left face
        KMeshPatch p;
        Build(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        EXPECT_EQ(p.CountBoundaryEdges(), 3);
        for (KMeshEdge* e : Items<KMeshEdge>(p.m_edgeList)) EXPECT_EQ(e->m_pLeftFace, p.m_faceList.GetHead());
        for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) EXPECT_TRUE(n->m_bBoundary);
        ExpectConsistent(p);
    }
    {  // two triangles sharing an edge with opposite orientations
        KMeshPatch p;
        Build(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
        EXPECT_EQ(p.GetEdgeCount(), 5);
        EXPECT_EQ(p.CountBoundaryEdges(), 4);
        KMeshEdge* shared = FindEdge(p.GetNodeByIndex(1), p.GetNodeByIndex(3));
        ASSERT_NE(shared, nullptr);
        EXPECT_NE(shared->m_pLeftFace, nullptr);
        EXPECT_NE(shared->m_pRightFace, nullptr);
        ExpectConsistent(p);
    }
    {  // the same edge used twice in one direction: the later face replaces the first
        KMeshPatch p;
        Build(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}});
        KMeshEdge* e = FindEdge(p.GetNodeByIndex(1), p.GetNodeByIndex(2));
        EXPECT_EQ(e->m_pLeftFace, p.m_faceList.GetTail());
        EXPECT_EQ(e->m_pRightFace, nullptr);
        EXPECT_TRUE(e->m_bBoundary);
    }
}

TEST(MeshPatch, QuadAndDegenerateGeometryStayFinite) {
    KMeshPatch p;
    // A unit quad, a zero-area triangle (collinear) and a node that no face uses.
    Build(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {5, 5, 5}},
          {{0, 1, 2, 3}, {1, 4, 5}});
    KMeshFace* quad = static_cast<KMeshFace*>(p.m_faceList.GetHead());
    EXPECT_EQ(quad->m_nEdgeNum, 4);
    EXPECT_NEAR(quad->ComputeArea(), 1.0, 1e-12);
    EXPECT_NEAR(quad->m_plane[2], 1.0, 1e-12);
    KMeshFace* flat = static_cast<KMeshFace*>(p.m_faceList.GetTail());
    EXPECT_EQ(flat->ComputeArea(), 0.0);
    for (double v : flat->m_plane) EXPECT_TRUE(std::isfinite(v));
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList))
        for (double v : n->m_normal) EXPECT_TRUE(std::isfinite(v));
    KMeshNode* lonely = p.GetNodeByIndex(7);
    EXPECT_EQ(lonely->m_normal[0], 0.0);
    EXPECT_EQ(p.GetNodeByIndex(0), nullptr);
    EXPECT_EQ(p.GetNodeByIndex(8), nullptr);
    EXPECT_EQ(p.GetNodeByIndex(7), lonely);
}

TEST(MeshPatch, RingNodesRunCounterClockwise) {
    // Octahedron: the ring of the top node is the equator, counter-clockwise seen from above.
    KMeshPatch p;
    Build(p, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
          {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}});
    ASSERT_EQ(p.CountBoundaryEdges(), 0);
    ZolObList ring;
    p.GetNodeByIndex(1)->GetRingNodes(ring);
    auto r = Nodes(ring);
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 0; i < r.size(); ++i) {
        const double* a = r[i]->m_coord;
        const double* b = r[(i + 1) % r.size()]->m_coord;
        EXPECT_GT(a[0] * b[1] - a[1] * b[0], 0.0);  // each step turns left around +z
    }
    // The caller's list is appended to, not emptied.
    p.GetNodeByIndex(6)->GetRingNodes(ring);
    EXPECT_EQ(ring.GetCount(), 8);
}

TEST(MeshPatch, RingNodesAtBoundaryAreEmpty) {
    KMeshPatch p;
    // A fan of two triangles around node 0: node 0 has one interior edge but the walk
    // meets the open side.
    Build(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
    ZolObList ring;
    KMeshNode* keep = p.GetNodeByIndex(4);
    ring.AddTail(keep);
    p.GetNodeByIndex(1)->GetRingNodes(ring);
    ASSERT_EQ(ring.GetCount(), 1);  // what the caller had stays
    EXPECT_EQ(ring.GetHead(), keep);
    ZolObList ring2;
    p.GetNodeByIndex(2)->GetRingNodes(ring2);  // all edges boundary: nothing added
    EXPECT_EQ(ring2.GetCount(), 0);
}

TEST(MeshPatch, EdgeLengthIsCachedUntilReset) {
    KMeshPatch p;
    Tetrahedron(p);
    KMeshEdge* e = static_cast<KMeshEdge*>(p.m_edgeList.GetHead());
    double len = e->GetLength();
    EXPECT_NEAR(len, std::sqrt(8.0), 1e-12);
    e->m_pStartNode->SetPosition(0, 0, 0);
    EXPECT_EQ(e->GetLength(), len);
    e->m_length = -1.0;
    EXPECT_NE(e->GetLength(), len);
}

TEST(MeshPatch, IntListOperations) {
    KMeshNode n;
    EXPECT_EQ(n.PopFrontInt(), -1);
    for (int v : {4, 7, 4, 9}) n.m_intList.AddTail(v);
    n.RemoveInt(4);
    n.RemoveInt(42);
    EXPECT_EQ(n.m_intList.count, 3);
    EXPECT_EQ(n.PopFrontInt(), 7);
    EXPECT_EQ(n.PopFrontInt(), 4);
    EXPECT_EQ(n.PopFrontInt(), 9);
    EXPECT_EQ(n.m_intList.head, nullptr);
    EXPECT_EQ(n.m_intList.tail, nullptr);
}

TEST(MeshPatch, ClearAllDeletesOwnedObjects) {
    // Run under the sanitizers this shows that attached objects and edge nodes are freed once.
    struct Marker : KAttachedObject {
        int* alive;
        explicit Marker(int* a) : alive(a) { ++*alive; }
        ~Marker() override { --*alive; }
    };
    int alive = 0;
    KMeshPatch p;
    Tetrahedron(p);
    KMeshNode* n = p.GetNodeByIndex(1);
    n->m_pAttachList = new ZolObList;
    n->m_pAttachList->AddTail(new Marker(&alive));
    n->m_pAttachList->AddTail(new Marker(&alive));
    KMeshEdge* e = static_cast<KMeshEdge*>(p.m_edgeList.GetHead());
    auto* en = new BRV_ATTRIB_EDGENODE;
    en->m_pEdge = e;
    e->m_edgeNodeList.AddTail(en);
    p.ClearAll();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(p.GetNodeCount() + p.GetEdgeCount() + p.GetFaceCount(), 0);
    Tetrahedron(p);  // a cleared patch can be refilled
    EXPECT_EQ(p.GetNodeByIndex(4)->m_nIndex, 4);
}

TEST(Attributes, PositionsOfEdgeAndFaceNodes) {
    KMeshPatch p;
    Build(p, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    KMeshEdge* e = FindEdge(p.GetNodeByIndex(1), p.GetNodeByIndex(2));
    BRV_ATTRIB_EDGENODE en;
    en.m_pEdge = e;
    en.m_t = 0.5;  // the midpoint, whichever way the edge runs
    double x = 9, y = 9, z = 9;
    static_cast<BRV_ATTRIB_NODE&>(en).GetPosition(x, y, z);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 0.0);

    BRV_ATTRIB_FACENODE fn;
    fn.m_pFace = static_cast<KMeshFace*>(p.m_faceList.GetHead());
    fn.m_bary[0] = 1.0;
    fn.GetPosition(x, y, z);
    const double* c1 = fn.m_pFace->GetNode(1)->m_coord;
    EXPECT_EQ(x, c1[0]);
    EXPECT_EQ(y, c1[1]);
    EXPECT_EQ(en.m_nType, KIND_EDGENODE);
    EXPECT_EQ(fn.m_bOnFace, 1);

    BRV_ATTRIB_EDGE line;
    line.m_nodeList.AddTail(&en);
    EXPECT_EQ(line.GetLength(), 0.0);
    BRV_ATTRIB_EDGENODE end;
    end.m_pEdge = e;
    end.m_t = 1.0;
    line.m_nodeList.AddTail(&end);
    EXPECT_NEAR(line.GetLength(), 1.0, 1e-12);
}

TEST(Attributes, UnattachedPointsReportAndLeaveOutputs) {
    BRV_ATTRIB_EDGENODE en;
    BRV_ATTRIB_FACENODE fn;
    double x = 7, y = 8, z = 9;
    testing::internal::CaptureStdout();
    en.GetPosition(x, y, z);
    fn.GetPosition(x, y, z);
    static_cast<BRV_ATTRIB_NODE&>(fn).GetPosition(x, y, z);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "ERROR: no edge is attached yet!\n";
    EXPECT_EQ(out, line + line + line);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(z, 9);
}
