#include "wire/wire_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/shapes.h"
#include "wire/wire_meshes.h"

using wiretest::kPi;

namespace {

std::vector<WirePatch*> Patches(const WireCollection* c) {
    std::vector<WirePatch*> out;
    for (WirePatch* p : Items<WirePatch>(*c->m_wirePatchList)) out.push_back(p);
    return out;
}

std::vector<WireBndCurve*> Curves(const ZolObList& list) {
    std::vector<WireBndCurve*> out;
    for (WireBndCurve* c : Items<WireBndCurve>(list)) out.push_back(c);
    return out;
}

bool Contains(const ZolObList& list, const ZolObject* o) { return list.Find(o) != nullptr; }

// Nodes of a curve in the left patch's walking order: n0, n1, ..., one more than edges.
std::vector<KMeshNode*> CurveNodes(const WireBndCurve* c) {
    std::vector<KMeshNode*> out;
    for (KMeshEdge* e : Items<KMeshEdge>(*c->m_edgeList)) {
        KMeshNode* from = e->m_bCurveForward ? e->m_pStartNode : e->m_pEndNode;
        KMeshNode* to = e->GetOtherNode(from);
        if (out.empty()) out.push_back(from);
        out.push_back(to);
    }
    return out;
}

// Invariants every network must satisfy, whatever the cut.
void ExpectConsistent(KMeshPatch& mesh, const WireCollection* net) {
    ASSERT_NE(net, nullptr);
    const std::vector<WirePatch*> patches = Patches(net);
    for (size_t i = 0; i < patches.size(); ++i) EXPECT_EQ(patches[i]->GetIndex(), static_cast<int>(i) + 1);
    int faceCount = 0;
    for (WirePatch* p : patches) {
        faceCount += p->m_faceList->GetCount();
        for (KMeshFace* f : Items<KMeshFace>(*p->m_faceList)) EXPECT_EQ(f->m_nRegion, p->m_nIndex);
    }
    EXPECT_EQ(faceCount, mesh.GetFaceCount());

    for (WireBndCurve* c : Curves(*net->m_bndCurveList)) {
        WirePatch* left = c->GetLeftPatch();
        ASSERT_NE(left, nullptr);
        EXPECT_TRUE(Contains(*left->GetBndCurveList(), c));
        if (c->m_pRightPatch) {
            EXPECT_TRUE(Contains(*c->m_pRightPatch->GetBndCurveList(), c));
        }
        const std::vector<KMeshNode*> nodes = CurveNodes(c);
        int k = 0;
        for (KMeshEdge* e : Items<KMeshEdge>(*c->m_edgeList)) {
            // Consecutive edges chain, with the left patch on their left.
            EXPECT_TRUE(e->HasNode(nodes[k]) && e->HasNode(nodes[k + 1]));
            ++k;
            EXPECT_EQ(e->m_curveList.GetCount(), 1);
            EXPECT_EQ(e->m_curveList.GetHead(), c);
            const KMeshFace* leftSide = e->m_bCurveForward ? e->m_pLeftFace : e->m_pRightFace;
            ASSERT_NE(leftSide, nullptr);
            EXPECT_EQ(leftSide->m_nRegion, left->m_nIndex);
        }
    }
    for (WirePatch* p : patches) {
        int loopEdges = 0;
        for (WireBndCurve* c : Curves(*p->GetBndCurveList())) loopEdges += c->m_edgeList->GetCount();
        EXPECT_EQ(p->m_wireNodeList->GetCount(), loopEdges);
        for (WireNode* w : Items<WireNode>(*p->m_wireNodeList)) {
            EXPECT_EQ(w->m_nPatchIndex, p->m_nIndex);
            EXPECT_EQ(w->m_normalizedAngle, -1.0);
            EXPECT_TRUE(Contains(w->m_pNode->m_linkList, w));
            EXPECT_TRUE(Contains(*p->m_nodeList, w->m_pNode));
        }
    }
}

// A planar patch bounded by one simple loop turns once: the exterior angles sum to 2 pi.
double TotalTurn(const WirePatch* p) {
    double turn = 0.0;
    for (WireNode* w : Items<WireNode>(*p->m_wireNodeList)) turn += kPi - w->m_angle;
    return turn;
}

// count nodes of the patch's wire nodes, cyclically from the one standing for start.
std::vector<KMeshNode*> WalkFrom(const WirePatch* p, const KMeshNode* start, int count) {
    std::vector<KMeshNode*> all;
    for (WireNode* w : Items<WireNode>(*p->m_wireNodeList)) all.push_back(w->m_pNode);
    std::vector<KMeshNode*> out;
    auto it = std::find(all.begin(), all.end(), start);
    if (it == all.end()) return out;
    for (size_t k = it - all.begin(); static_cast<int>(out.size()) < count; k = (k + 1) % all.size())
        out.push_back(all[k]);
    return out;
}

void PrepareMesh(KMeshPatch& mesh) { ComputeCornerAngles(&mesh); }

}  // namespace

struct UncutCase {
    const char* name;
    bool featuresAtCorners;
    int curves;
};

class UncutGrid : public ::testing::TestWithParam<UncutCase> {};

// Without included edges the mesh is one patch bounded by the mesh boundary, split into curves
// at the feature points, or one closed curve without any.
TEST_P(UncutGrid, IsOnePatchBoundedByTheMeshBoundary) {
    KMeshPatch mesh;
    std::vector<KMeshNode*> n = wiretest::MakeGrid(mesh, 5, 4, 0.3);
    if (GetParam().featuresAtCorners) {
        n[0]->m_nFeatureIndex = 0;
        n[4]->m_nFeatureIndex = 1;
        n[19]->m_nFeatureIndex = 2;
        n[15]->m_nFeatureIndex = 3;
    }
    PrepareMesh(mesh);
    WirePatchConstruction wpc;
    EXPECT_TRUE(wpc.Construct(&mesh));
    ExpectConsistent(mesh, wpc.m_pWireCollection);
    const std::vector<WirePatch*> patches = Patches(wpc.m_pWireCollection);
    ASSERT_EQ(patches.size(), 1u);
    WirePatch* p = patches[0];
    EXPECT_EQ(p->m_nodeList->GetCount(), 20);
    EXPECT_EQ(p->m_edgeList->GetCount(), mesh.GetEdgeCount());
    EXPECT_EQ(p->m_wireNodeList->GetCount(), 14);
    EXPECT_EQ(p->GetBndCurveList()->GetCount(), GetParam().curves);
    EXPECT_EQ(wpc.m_pWireCollection->m_bndCurveList->GetCount(), GetParam().curves);
    double length = 0.0;
    for (WireBndCurve* c : Curves(*p->GetBndCurveList())) {
        EXPECT_EQ(c->m_pRightPatch, nullptr);
        length += c->GetLength();
        if (GetParam().featuresAtCorners) {
            const std::vector<KMeshNode*> cn = CurveNodes(c);
            EXPECT_GE(cn.front()->m_nFeatureIndex, 0);
            EXPECT_GE(cn.back()->m_nFeatureIndex, 0);
        }
    }
    EXPECT_NEAR(length, 14.0, 1e-12);
    EXPECT_NEAR(TotalTurn(p), 2 * kPi, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Wire, UncutGrid,
                         ::testing::Values(UncutCase{"FeatureCorners", true, 4},
                                           UncutCase{"NoCorners", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed mesh cut by nothing has no boundary to walk: the patch keeps its faces, edges and
// nodes, gets no curves or wire nodes, and the construction says so.
TEST(WireConstruct, ClosedUncutMeshHasNoBoundaryLoop) {
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 1);
    PrepareMesh(mesh);
    WirePatchConstruction wpc;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(wpc.Construct(&mesh));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: wire patch 1 has no boundary loop\n");
    const std::vector<WirePatch*> patches = Patches(wpc.m_pWireCollection);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]->m_faceList->GetCount(), mesh.GetFaceCount());
    EXPECT_EQ(patches[0]->m_nodeList->GetCount(), mesh.GetNodeCount());
    EXPECT_EQ(patches[0]->GetBndCurveList()->GetCount(), 0);
    EXPECT_EQ(patches[0]->m_wireNodeList->GetCount(), 0);
}

// A grid cut top to bottom at x = 3, feature points at the grid corners and the cut ends:
//
//   F - - - F - - - F        patch 1 walks the cut upwards and creates its curve,
//   |       |       |        patch 2 links it as its right patch and walks it downwards.
//   |   1   |   2   |
//   F - - - F - - - F
TEST(WireConstruct, CurveBetweenTwoPatchesIsCreatedOnceAndSharedInReverse) {
    KMeshPatch mesh;
    std::vector<KMeshNode*> n = wiretest::MakeGrid(mesh, 7, 5, 0.3);
    auto at = [&](int i, int j) { return n[j * 7 + i]; };
    std::vector<KMeshNode*> cut;
    for (int j = 0; j <= 4; ++j) cut.push_back(at(3, j));
    wiretest::CutAlong(cut);
    int slot = 0;
    for (KMeshNode* f : {at(0, 0), at(3, 0), at(6, 0), at(6, 4), at(3, 4), at(0, 4)})
        f->m_nFeatureIndex = slot++;
    PrepareMesh(mesh);

    WirePatchConstruction wpc;
    ASSERT_TRUE(wpc.Construct(&mesh));
    ExpectConsistent(mesh, wpc.m_pWireCollection);
    EXPECT_TRUE(at(3, 0)->m_bJunction && at(3, 4)->m_bJunction);
    EXPECT_FALSE(at(3, 2)->m_bJunction || at(0, 0)->m_bJunction);

    const std::vector<WirePatch*> patches = Patches(wpc.m_pWireCollection);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(wpc.m_pWireCollection->m_bndCurveList->GetCount(), 7);
    EXPECT_EQ(patches[0]->GetBndCurveList()->GetCount(), 4);
    EXPECT_EQ(patches[1]->GetBndCurveList()->GetCount(), 4);
    std::vector<WireBndCurve*> shared;
    for (WireBndCurve* c : Curves(*wpc.m_pWireCollection->m_bndCurveList))
        if (c->m_pRightPatch) shared.push_back(c);
    ASSERT_EQ(shared.size(), 1u);
    WireBndCurve* cutCurve = shared[0];
    EXPECT_EQ(cutCurve->GetLeftPatch(), patches[0]);
    EXPECT_EQ(cutCurve->m_pRightPatch, patches[1]);
    EXPECT_EQ(CurveNodes(cutCurve), cut);  // left patch walks it upwards

    // One wire node per loop node and patch, in walking order: patch 1 goes up the cut, patch 2
    // comes down it.
    EXPECT_EQ(at(3, 2)->m_linkList.GetCount(), 2);
    EXPECT_EQ(at(3, 0)->m_linkList.GetCount(), 2);
    EXPECT_EQ(at(0, 0)->m_linkList.GetCount(), 1);
    const std::vector<KMeshNode*> up = {at(3, 0), at(3, 1), at(3, 2), at(3, 3), at(3, 4)};
    const std::vector<KMeshNode*> downwards(up.rbegin(), up.rend());
    EXPECT_EQ(WalkFrom(patches[0], at(3, 0), 5), up);
    EXPECT_EQ(WalkFrom(patches[1], at(3, 4), 5), downwards);
    for (WirePatch* p : patches) EXPECT_NEAR(TotalTurn(p), 2 * kPi, 1e-9);
}

// A T-shaped cut without any feature point: its three ends on the boundary and its centre are
// junctions (three network edges meet there) and split the curves.
TEST(WireConstruct, JunctionsSplitCurvesWithoutFeaturePoints) {
    KMeshPatch mesh;
    std::vector<KMeshNode*> n = wiretest::MakeGrid(mesh, 7, 7, 0.3);
    auto at = [&](int i, int j) { return n[j * 7 + i]; };
    std::vector<KMeshNode*> across, down;
    for (int i = 0; i <= 6; ++i) across.push_back(at(i, 3));
    for (int j = 0; j <= 3; ++j) down.push_back(at(3, j));
    wiretest::CutAlong(across);
    wiretest::CutAlong(down);
    PrepareMesh(mesh);

    WirePatchConstruction wpc;
    ASSERT_TRUE(wpc.Construct(&mesh));
    ExpectConsistent(mesh, wpc.m_pWireCollection);
    std::set<KMeshNode*> junctions;
    for (KMeshNode* node : n)
        if (node->m_bJunction) junctions.insert(node);
    EXPECT_EQ(junctions, (std::set<KMeshNode*>{at(3, 3), at(0, 3), at(6, 3), at(3, 0)}));

    const std::vector<WirePatch*> patches = Patches(wpc.m_pWireCollection);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(wpc.m_pWireCollection->m_bndCurveList->GetCount(), 6);
    for (WirePatch* p : patches) {
        EXPECT_EQ(p->GetBndCurveList()->GetCount(), 3);
        EXPECT_NEAR(TotalTurn(p), 2 * kPi, 1e-9);
    }
    int sharedCount = 0;
    for (WireBndCurve* c : Curves(*wpc.m_pWireCollection->m_bndCurveList)) {
        const std::vector<KMeshNode*> cn = CurveNodes(c);
        EXPECT_TRUE(junctions.count(cn.front()) && junctions.count(cn.back()));
        if (c->m_pRightPatch) ++sharedCount;
    }
    EXPECT_EQ(sharedCount, 3);

    // A second construction replaces the network and the nodes' links.
    ASSERT_TRUE(wpc.Construct(&mesh));
    ExpectConsistent(mesh, wpc.m_pWireCollection);
    EXPECT_EQ(at(3, 3)->m_linkList.GetCount(), 3);
}

TEST(WireConstruct, FloodRegionStopsAtIncludedEdgesAndLabelledFaces) {
    KMeshPatch mesh;
    std::vector<KMeshNode*> n = wiretest::MakeGrid(mesh, 4, 3);
    wiretest::CutAlong({n[1], n[5], n[9]});  // x = 1, bottom to top
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) f->m_nRegion = 0;
    KMeshFace* first = static_cast<KMeshFace*>(mesh.m_faceList.GetHead());

    FloodRegion(first, 0);  // key 0 would never end: ignored
    EXPECT_EQ(first->m_nRegion, 0);
    ZolObList reached;
    FloodRegion(first, 5, &reached);
    EXPECT_EQ(reached.GetCount(), 4);  // the two cells left of the cut
    for (KMeshFace* f : Items<KMeshFace>(reached)) EXPECT_EQ(f->m_nRegion, 5);
    FloodRegion(first, 6, &reached);  // already labelled: nothing
    EXPECT_EQ(reached.GetCount(), 4);
    // The rest floods up to the region already there.
    ZolObList rest;
    FloodRegion(static_cast<KMeshFace*>(mesh.m_faceList.GetTail()), 7, &rest);
    EXPECT_EQ(rest.GetCount(), mesh.GetFaceCount() - 4);
}

TEST(WireGeometry, CornerAnglesFollowTheLawOfCosines) {
    KMeshPatch mesh;
    wiretest::MakeGrid(mesh, 4, 4, 0.5);
    // A face with two corners at one place must still get finite angles.
    KMeshPatch degenerate;
    shapes::BuildFromTriangles(degenerate, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
    ComputeCornerAngles(&mesh);
    ComputeCornerAngles(&degenerate);
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList))
        EXPECT_NEAR(f->m_cornerAngle[0] + f->m_cornerAngle[1] + f->m_cornerAngle[2], kPi, 1e-12);

    KMeshPatch right;
    shapes::MakeTriangle(right);  // (0,0), (1,0), (0,1)
    ComputeCornerAngles(&right);
    KMeshFace* f = static_cast<KMeshFace*>(right.m_faceList.GetHead());
    for (int k = 1; k <= 3; ++k) {
        const KMeshNode* node = f->GetNode(k);
        const double expected = (node->m_coord[0] == 0 && node->m_coord[1] == 0) ? kPi / 2 : kPi / 4;
        EXPECT_NEAR(f->m_cornerAngle[k - 1], expected, 1e-12);
        EXPECT_NEAR(FaceCornerAngle(f, FaceCornerOf(f, node)), expected, 1e-12);
    }
    KMeshFace* d = static_cast<KMeshFace*>(degenerate.m_faceList.GetHead());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(d->m_cornerAngle[k]));
}

TEST(WireGrid, EveryFaceIsListedInTheCellsItsBoxOverlaps) {
    KMeshPatch mesh;
    wiretest::MakeGrid(mesh, 11, 6, 0.4);
    WirePatch patch;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        patch.m_faceList->AddTail(f);
        f->EnsureCornerArrays();
        for (int k = 1; k <= 3; ++k) {
            f->m_cornerU[k - 1] = f->GetNode(k)->m_coord[0];
            f->m_cornerV[k - 1] = f->GetNode(k)->m_coord[1];
        }
    }
    patch.BuildGrid();
    ASSERT_EQ(patch.m_nGridSize, 100);
    EXPECT_DOUBLE_EQ(patch.m_uMin, 0.0);
    EXPECT_DOUBLE_EQ(patch.m_uMax, 10.0);
    EXPECT_DOUBLE_EQ(patch.m_vMax, 5.0);
    EXPECT_TRUE(patch.GetGridCell(100, 0).empty());
    EXPECT_TRUE(patch.GetGridCell(0, -1).empty());
    for (KMeshFace* f : Items<KMeshFace>(*patch.m_faceList)) {
        double cu = 0, cv = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(f->m_uvBox[0], f->m_cornerU[k]);
            EXPECT_GE(f->m_uvBox[3], f->m_cornerV[k]);
            cu += f->m_cornerU[k] / 3;
            cv += f->m_cornerV[k] / 3;
        }
        const int a = static_cast<int>(99 * cu / 10.0), b = static_cast<int>(99 * cv / 5.0);
        const std::span<KMeshFace* const> cell = patch.GetGridCell(a, b);
        EXPECT_NE(std::find(cell.begin(), cell.end(), f), cell.end());
    }
    // A domain collapsed to a point puts every face in cell (0, 0); rebuilding replaces the grid.
    for (KMeshFace* f : Items<KMeshFace>(*patch.m_faceList))
        for (int k = 0; k < 3; ++k) f->m_cornerU[k] = f->m_cornerV[k] = 2.0;
    patch.BuildGrid();
    EXPECT_EQ(static_cast<int>(patch.GetGridCell(0, 0).size()), mesh.GetFaceCount());
}
