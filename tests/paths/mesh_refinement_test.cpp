/*
 * Tests the operations that refine a triangle mesh by inserting one node: splitting an edge at an
 * edge node, at a virtual edge node or at its midpoint, and splitting a face at a barycentric
 * point. Each test builds a small shape, runs one refinement and checks element counts, the new
 * node's position, which numbers and list places the replacement elements take, face regions, and
 * `ValidateMesh`. `Snapshot` records element and adjacency pointers so that a failed call can be
 * compared with the mesh before it. `RandomRefinements` drives mixed random sequences and checks
 * the count change and Euler characteristic after every step.
 */
#include "paths/mesh_refinement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "support/mesh_check.h"
#include "support/shapes.h"

namespace {

// A sample model read by the OBJ importer; false when the samples are not there.
bool LoadSample(KMeshPatch& p, const std::string& path) {
    // The `&&` order means the importer is never called on a missing path, and a file that imports
    // but has no faces also counts as absent.
    return std::filesystem::exists(path) && p.InputOBJFile(path.c_str()) && p.GetFaceCount() > 0;
}

// Copies a list into a vector in list order. The tests index it with `m_nIndex - 1`, which relies
// on numbering following list order.
template <class T>
std::vector<T*> Table(const ZolObList& l) {
    std::vector<T*> t;
    for (T* x : Items<T>(l)) t.push_back(x);
    return t;
}

// Everything a failed operation must leave alone: the element lists and every adjacency.
struct Snapshot {
    // Only pointer identities are stored, never contents. Rows of `adjacency` run nodes first,
    // then edges, then faces.
    std::vector<void*> nodes, edges, faces;
    std::vector<std::vector<void*>> adjacency;
    explicit Snapshot(const KMeshPatch& p) {
        for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) {
            nodes.push_back(n);
            adjacency.emplace_back();
            for (ZolObject* o : n->m_edgeList) adjacency.back().push_back(o);
            for (ZolObject* o : n->m_faceList) adjacency.back().push_back(o);
        }
        for (KMeshEdge* e : Items<KMeshEdge>(p.m_edgeList)) {
            edges.push_back(e);
            // The endpoints and faces come before the edge nodes in each edge row, and the
            // comparison is exact, so a reordered edge-node list counts as a change.
            adjacency.push_back({e->m_pStartNode, e->m_pEndNode, e->m_pLeftFace, e->m_pRightFace});
            for (ZolObject* o : e->m_edgeNodeList) adjacency.back().push_back(o);
        }
        for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
            faces.push_back(f);
            adjacency.push_back({f->m_edges[0], f->m_edges[1], f->m_edges[2]});
        }
    }
    // Equality needs the same pointers in the same order, so a list that was only reordered still
    // fails the comparison.
    bool operator==(const Snapshot& o) const {
        return nodes == o.nodes && edges == o.edges && faces == o.faces && adjacency == o.adjacency;
    }
};

// Appends to the edge's own list, so the edge node lies on the edge and the refinement takes it
// over together with the edge.
BRV_ATTRIB_EDGENODE* PutEdgeNode(KMeshEdge* e, double t) {
    auto* en = new BRV_ATTRIB_EDGENODE;
    en->m_t = t;
    en->m_pEdge = e;
    e->m_edgeNodeList.AddTail(en);
    return en;
}

}  // namespace

// Tetrahedron, edge S-E split: 5 nodes, 9 edges, 6 faces; the new node has degree 4; the
// faces that replace L and R, and the new edge S-N, keep the old numbers and list places.
TEST(EdgeSplit, ReusesNumbersAndPlacesOfReplacedElements) {
    KMeshPatch p;
    shapes::MakeTetrahedron(p);
    KMeshEdge* e = Table<KMeshEdge>(p.m_edgeList)[2];
    KMeshNode* s = e->m_pStartNode;
    KMeshNode* end = e->m_pEndNode;
    const int edgeIndex = e->m_nIndex, leftIndex = e->m_pLeftFace->m_nIndex,
              rightIndex = e->m_pRightFace->m_nIndex;
    // The distinct regions show which side each new face came from.
    e->m_pLeftFace->m_nRegion = 4;
    e->m_pRightFace->m_nRegion = 6;
    BRV_ATTRIB_EDGENODE* en = PutEdgeNode(e, 0.25);  // lies on the edge: goes with it

    KMeshNode* n = addEdgeNode(&p, en);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(ValidateMesh(p));
    // A tetrahedron has 4 nodes, 6 edges and 4 faces. One split adds 1 node, 3 edges and 2 faces,
    // giving 5, 9 and 6.
    EXPECT_EQ(p.GetNodeCount(), 5);
    EXPECT_EQ(p.GetEdgeCount(), 9);
    EXPECT_EQ(p.GetFaceCount(), 6);
    EXPECT_EQ(n->m_nIndex, 5);
    // Degree 4 is the two halves of the old edge plus one edge to the opposite corner of each old
    // face.
    EXPECT_EQ(n->m_edgeList.GetCount(), 4);
    EXPECT_EQ(n->m_faceList.GetCount(), 4);
    // At t = 0.25 the node lies a quarter of the way from the start: s + 0.25 * (end - s).
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(n->m_coord[i], s->m_coord[i] + 0.25 * (end->m_coord[i] - s->m_coord[i]));

    // The edge in the old edge's list place now runs from the start node to the new node.
    KMeshEdge* sn = Table<KMeshEdge>(p.m_edgeList)[edgeIndex - 1];
    EXPECT_TRUE(sn->m_pStartNode == s && sn->m_pEndNode == n);
    std::vector<KMeshFace*> faces = Table<KMeshFace>(p.m_faceList);
    KMeshFace* f0 = faces[leftIndex - 1];
    KMeshFace* f1 = faces[rightIndex - 1];
    EXPECT_EQ(f0->GetNode(1), s);
    EXPECT_EQ(f0->GetNode(2), n);
    EXPECT_EQ(f1->GetNode(1), n);
    EXPECT_EQ(f1->GetNode(2), end);
    // Both halves of the old left face keep region 4, taking the old left and right places. The
    // halves of the old right face carry region 6 and sit fifth and sixth in the list.
    EXPECT_EQ(f0->m_nRegion, 4);
    EXPECT_EQ(f1->m_nRegion, 4);
    EXPECT_EQ(faces[4]->m_nRegion, 6);
    EXPECT_EQ(faces[5]->m_nRegion, 6);
    // Normals of the new faces still point outwards (the new node lies on the old edge).
    for (KMeshFace* f : Items<KMeshFace>(n->m_faceList)) {
        double out = 0;
        // The sum is positive when the normal points away from the point whose coordinates are all
        // 0.25.
        for (int i = 0; i < 3; ++i) out += f->m_plane[i] * (f->m_center[i] - 0.25);
        EXPECT_GT(out, 0);
    }
}

// The splits find the replaced elements through a table of list places kept between calls. When
// other code reorders the lists in between (here: head items moved to the tail and everything
// renumbered), the table must notice and the split still take the right places.
TEST(EdgeSplit, FindsPlacesAfterTheListsChangedElsewhere) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 2);
    std::mt19937 rng(8);
    // Numbers items 1, 2, … in list order. The list holds only edges or only faces, so the cast
    // follows the type tag.
    auto renumber = [](ZolObList& l) {
        int k = 0;
        for (ZolObject* o : l) {
            if (o->m_nType == KIND_EDGE)
                static_cast<KMeshEdge*>(o)->m_nIndex = ++k;
            else
                static_cast<KMeshFace*>(o)->m_nIndex = ++k;
        }
    };
    for (int round = 0; round < 12; ++round) {
        // On rounds 2, 5, 8 and 11, that many head items are moved to the tail of both lists
        // before renumbering, so list places and numbers shift between calls.
        if (round % 3 == 2) {
            for (ZolObList* l : {&p.m_edgeList, &p.m_faceList}) {
                for (int k = 0; k < round; ++k) l->AddTail(l->RemoveHead());
                renumber(*l);
            }
        }
        std::vector<KMeshEdge*> edges = Table<KMeshEdge>(p.m_edgeList);
        KMeshEdge* e = edges[rng() % edges.size()];
        const int edgeIndex = e->m_nIndex, leftIndex = e->m_pLeftFace->m_nIndex,
                  rightIndex = e->m_pRightFace->m_nIndex;
        KMeshNode* s = e->m_pStartNode;
        KMeshNode* end = e->m_pEndNode;
        // Odd rounds split the edge at its midpoint. Even rounds, and any midpoint split that
        // returns null, split a random face at its centroid instead.
        KMeshNode* n = round % 2 ? addMidEdgeNode(&p, e) : nullptr;
        if (!n) {
            BRV_ATTRIB_FACENODE fn;
            fn.m_pFace = Table<KMeshFace>(p.m_faceList)[rng() % p.GetFaceCount()];
            fn.m_bary[0] = fn.m_bary[1] = fn.m_bary[2] = 1.0 / 3;
            const int faceIndex = fn.m_pFace->m_nIndex;
            n = addFaceNode(&fn, &p);
            ASSERT_NE(n, nullptr);
            // The face now in the old face's numbered place must contain the new node.
            EXPECT_TRUE(Table<KMeshFace>(p.m_faceList)[faceIndex - 1]->HasNode(n));
        } else {
            KMeshEdge* sn = Table<KMeshEdge>(p.m_edgeList)[edgeIndex - 1];
            EXPECT_TRUE(sn->m_pStartNode == s && sn->m_pEndNode == n);
            std::vector<KMeshFace*> faces = Table<KMeshFace>(p.m_faceList);
            EXPECT_TRUE(faces[leftIndex - 1]->HasNode(s) && faces[leftIndex - 1]->HasNode(n));
            EXPECT_TRUE(faces[rightIndex - 1]->HasNode(end) && faces[rightIndex - 1]->HasNode(n));
        }
        ASSERT_TRUE(ValidateMesh(p)) << "round " << round;
    }
}

// The caller's edge node is not in the edge's list, so it stays with the caller. Each of the four
// new edges touching the node receives three virtual edge nodes at t = 0.25, 0.5 and 0.75,
// numbered 1 to 3. No other edge gets any, giving 4 * 3 = 12 in total.
TEST(EdgeSplit, VirtualEdgeNodesOnTheFourNewEdges) {
    KMeshPatch p;
    shapes::MakeTetrahedron(p);
    KMeshEdge* e = Table<KMeshEdge>(p.m_edgeList)[0];
    BRV_ATTRIB_EDGENODE temp;  // not on the edge: stays the caller's
    temp.m_pEdge = e;
    temp.m_t = 0.4;
    KMeshNode* n = addEdgeNode_with_vitual_edgenode(&temp, &p);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(ValidateMesh(p));
    int total = 0;
    for (KMeshEdge* edge : Items<KMeshEdge>(p.m_edgeList)) {
        total += edge->m_edgeNodeList.GetCount();
        if (!edge->HasNode(n)) {
            EXPECT_TRUE(edge->m_edgeNodeList.IsEmpty());
            continue;
        }
        std::vector<BRV_ATTRIB_EDGENODE*> v = Table<BRV_ATTRIB_EDGENODE>(edge->m_edgeNodeList);
        ASSERT_EQ(v.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(v[i]->m_t, 0.25 * (i + 1));
            EXPECT_EQ(v[i]->m_nVirtual, i + 1);
        }
    }
    EXPECT_EQ(total, 12);
}

// An octahedron has 6 nodes, 12 edges and 8 faces, so a face split gives 7, 15 and 10. The old
// face's place keeps its first two corners plus the new node. All three faces around the node get
// region -1, even though the old face had region 3.
TEST(FaceSplit, ThreeFacesWithDefaultRegionFirstInThePlaceOfTheOld) {
    KMeshPatch p;
    shapes::MakeOctahedron(p);
    KMeshFace* f = Table<KMeshFace>(p.m_faceList)[3];
    f->m_nRegion = 3;
    KMeshNode* c[3] = {f->GetNode(1), f->GetNode(2), f->GetNode(3)};
    BRV_ATTRIB_FACENODE fn;
    fn.m_pFace = f;
    fn.m_bary[0] = 0.2;
    fn.m_bary[1] = 0.3;
    fn.m_bary[2] = 0.5;
    double expected[3];
    // The expected position is read before the split, while `fn.m_pFace` still has its original
    // corners.
    fn.GetPosition(expected[0], expected[1], expected[2]);
    KMeshNode* n = addFaceNode(&fn, &p);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(ValidateMesh(p));
    EXPECT_EQ(p.GetNodeCount(), 7);
    EXPECT_EQ(p.GetEdgeCount(), 15);
    EXPECT_EQ(p.GetFaceCount(), 10);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(n->m_coord[i], expected[i]);
    std::vector<KMeshFace*> faces = Table<KMeshFace>(p.m_faceList);
    EXPECT_EQ(faces[3]->GetNode(1), c[0]);
    EXPECT_EQ(faces[3]->GetNode(2), c[1]);
    EXPECT_EQ(faces[3]->GetNode(3), n);
    for (KMeshFace* g : Items<KMeshFace>(n->m_faceList)) EXPECT_EQ(g->m_nRegion, -1);
}

TEST(MidEdge, NodeAtTheMidpoint) {
    KMeshPatch p;
    // The twelve indices form four triangles over four points, a closed tetrahedron. The edge from
    // (0,0,0) to (2,2,0) has its midpoint at (1,1,0).
    shapes::BuildFromTriangles(p, {{0, 0, 0}, {2, 2, 0}, {2, 0, 1}, {0, 2, 1}},
                               {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
    ASSERT_TRUE(ValidateMesh(p));
    KMeshEdge* e = FindEdge(p.GetNodeByIndex(1), p.GetNodeByIndex(2));
    ASSERT_NE(e, nullptr);
    KMeshNode* n = addMidEdgeNode(&p, e);
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->m_coord[0], 1.0);
    EXPECT_DOUBLE_EQ(n->m_coord[1], 1.0);
    EXPECT_DOUBLE_EQ(n->m_coord[2], 0.0);
    EXPECT_TRUE(ValidateMesh(p));
}

// Each failure prints its message, returns null and changes nothing.
TEST(Refinement, FailuresLeaveTheMeshUnchanged) {
    struct Case {
        const char* name;
        std::function<KMeshNode*(KMeshPatch&)> run;
        const char* message;
    };
    // In the two-triangle strip, the edge between nodes 1 and 2 has a face on only one side, so
    // there is no opposite node.
    auto boundaryEdge = [](KMeshPatch& p) { return FindEdge(p.GetNodeByIndex(1), p.GetNodeByIndex(2)); };
    const Case cases[] = {
        {"edge node on an open boundary",
         [&](KMeshPatch& p) {
             BRV_ATTRIB_EDGENODE en;
             en.m_pEdge = boundaryEdge(p);
             en.m_t = 0.5;
             return addEdgeNode(&p, &en);
         },
         "(addEdgeNode)ERROR: NULL opp_node\n"},
        {"virtual edge node on an open boundary",
         [&](KMeshPatch& p) {
             BRV_ATTRIB_EDGENODE en;
             en.m_pEdge = boundaryEdge(p);
             en.m_t = 0.5;
             return addEdgeNode_with_vitual_edgenode(&en, &p);
         },
         "(addEdgeNode_with_vitual_edgenode)ERROR: NULL opp_node\n"},
        {"midpoint of an open boundary edge",
         [&](KMeshPatch& p) { return addMidEdgeNode(&p, boundaryEdge(p)); },
         "(addEdgeNode)ERROR: NULL opp_node\n"},
        {"edge node without edge",
         [](KMeshPatch& p) {
             // A default-constructed edge node has no edge.
             BRV_ATTRIB_EDGENODE en;
             return addEdgeNode(&p, &en);
         },
         "ERROR: no edge is attached yet!\n"},
        {"face node without face",
         [](KMeshPatch& p) {
             BRV_ATTRIB_FACENODE fn;
             return addFaceNode(&fn, &p);
         },
         "ERROR: no edge is attached yet!\n"},
        {"face of another mesh",
         [](KMeshPatch& p) {
             // `other` is destroyed when the lambda returns, which is after the call has refused
             // the face.
             KMeshPatch other;
             shapes::MakeTetrahedron(other);
             BRV_ATTRIB_FACENODE fn;
             fn.m_pFace = static_cast<KMeshFace*>(other.m_faceList.GetHead());
             return addFaceNode(&fn, &p);
         },
         "(addFaceNode)ERROR: the face is not in this mesh.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMeshPatch p;
        shapes::MakeTwoTriangleStrip(p);
        // Each case runs on a fresh strip. Its captured output must match the message exactly,
        // including the newline, and both snapshots must be equal.
        Snapshot before(p);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.run(p), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_TRUE(Snapshot(p) == before);
    }
    // A quad beside the edge is not split.
    KMeshPatch quads;
    // Two quads over the same four corners with opposite orientation form a closed two-face
    // surface, so the head edge borders quads only.
    int corners[] = {0, 1, 2, 3, 3, 2, 1, 0};
    int counts[] = {4, 4};
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) quads.AddNode(x, y, 0);
    quads.BuildTopology(corners, counts, 2);
    Snapshot before(quads);
    testing::internal::CaptureStdout();
    EXPECT_EQ(addMidEdgeNode(&quads, static_cast<KMeshEdge*>(quads.m_edgeList.GetHead())), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(addEdgeNode)ERROR: not a triangle?\n");
    EXPECT_TRUE(Snapshot(quads) == before);
}

namespace {

// Random refinements of every kind; after each one the mesh is closed and consistent, and each
// step adds one node, three edges and two faces.
void RandomRefinements(KMeshPatch& p, int steps, unsigned seed, bool validateEachStep) {
    std::mt19937 rng(seed);
    // Each step adds 1 node, 3 edges and 2 faces, a net change of 1 - 3 + 2 = 0, so the Euler
    // characteristic must stay the same.
    const int euler = EulerCharacteristic(p);
    // The range keeps edge parameters and the first barycentric weight away from 0 and 1.
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    for (int step = 0; step < steps; ++step) {
        const int v = p.GetNodeCount(), e = p.GetEdgeCount(), f = p.GetFaceCount();
        std::vector<KMeshEdge*> edges = Table<KMeshEdge>(p.m_edgeList);
        std::vector<KMeshFace*> faces = Table<KMeshFace>(p.m_faceList);
        KMeshEdge* edge = edges[rng() % edges.size()];
        KMeshNode* n = nullptr;
        switch (rng() % 4) {
            case 0: {
                // An edge node of the edge itself, as a path would hand it in.
                n = addEdgeNode(&p, PutEdgeNode(edge, unit(rng)));
                break;
            }
            case 1: {
                // Reuses the edge's first edge node when there is one, otherwise attaches a new
                // one.
                BRV_ATTRIB_EDGENODE* on =
                    edge->m_edgeNodeList.IsEmpty()
                        ? PutEdgeNode(edge, unit(rng))
                        : static_cast<BRV_ATTRIB_EDGENODE*>(edge->m_edgeNodeList.GetHead());
                n = addEdgeNode_with_vitual_edgenode(on, &p);
                break;
            }
            case 2: {
                BRV_ATTRIB_FACENODE fn;
                fn.m_pFace = faces[rng() % faces.size()];
                // For example, a = 0.5 with a draw of 0.4 gives b = 0.4 * 0.5 = 0.2 and a third
                // weight of 0.3. All three weights are positive and sum to 1.
                double a = unit(rng), b = unit(rng) * (1 - a);
                fn.m_bary[0] = a;
                fn.m_bary[1] = b;
                fn.m_bary[2] = 1 - a - b;
                n = addFaceNode(&fn, &p);
                break;
            }
            default:
                n = addMidEdgeNode(&p, edge);
        }
        ASSERT_NE(n, nullptr);
        // The new node is numbered one past the previous count.
        ASSERT_EQ(n->m_nIndex, v + 1);
        ASSERT_EQ(p.GetNodeCount(), v + 1);
        ASSERT_EQ(p.GetEdgeCount(), e + 3);
        ASSERT_EQ(p.GetFaceCount(), f + 2);
        // With `validateEachStep` false, the mesh is validated only after the last step.
        if (validateEachStep || step == steps - 1) {
            ASSERT_TRUE(ValidateMesh(p)) << "after step " << step;
        }
    }
    EXPECT_EQ(EulerCharacteristic(p), euler);
}

}  // namespace

TEST(Refinement, RandomSequencesKeepTheMeshClosedAndConsistent) {
    {
        SCOPED_TRACE("icosphere");
        KMeshPatch p;
        shapes::MakeIcosphere(p, 1);
        RandomRefinements(p, 200, 1, true);
    }
    {
        SCOPED_TRACE("torus");
        KMeshPatch p;
        shapes::MakeTorus(p, 6, 5);
        RandomRefinements(p, 200, 2, true);
    }
}

TEST(Refinement, RandomSequencesOnSamples) {
    KMeshPatch p;
    // The test is skipped rather than failed when the sample file is absent or yields no faces.
    if (!LoadSample(p, std::string(KELVARINO_SAMPLES_DIR) + "/a_cow_bull/model1.obj"))
        GTEST_SKIP() << "sample pairs not found in " << KELVARINO_SAMPLES_DIR;
    ASSERT_TRUE(ValidateMesh(p));
    RandomRefinements(p, 300, 3, false);
}
