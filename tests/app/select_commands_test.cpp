// Select > Node, Face Node, Cluster and Blending: the tools they install and what a click does.
// Without a window nothing can be picked, so node clicks go through SelectNode and face clicks
// through a view whose matrices map window pixels straight onto the plane z = 0.
#include <algorithm>
#include <cstring>

#include "app_fixture.h"
#include "view/selection_tools.h"

namespace {

TEST(IntersectRayTriangle, HitsInsideAndOnEdgesOnly) {
    const double V1[3] = {0, 0, 0}, V2[3] = {1, 0, 0}, V3[3] = {0, 1, 0};
    const double down[3] = {0, 0, -1};
    const struct {
        double P[3];
        bool hit;
    } cases[] = {
        {{0.25, 0.25, 2}, true}, {{0.5, 0.5, 2}, true},    {{0, 0, -3}, true},  // corner; t may be negative
        {{0.6, 0.6, 2}, false},  {{-0.01, 0.2, 2}, false}, {{0.2, -0.01, 2}, false},
    };
    for (const auto& c : cases) {
        double t = 0, u = 0, v = 0;
        EXPECT_EQ(IntersectRayTriangle(c.P, down, V1, V2, V3, t, u, v), c.hit) << c.P[0] << " " << c.P[1];
        if (c.hit) {
            EXPECT_NEAR(u, c.P[0], 1e-12);  // weight of V2
            EXPECT_NEAR(v, c.P[1], 1e-12);  // weight of V3
            EXPECT_NEAR(t, c.P[2], 1e-12);
        }
    }
    const double along[3] = {1, 0, 0};  // parallel to the triangle
    double t, u, v;
    const double P[3] = {-1, 0.2, 0};
    EXPECT_FALSE(IntersectRayTriangle(P, along, V1, V2, V3, t, u, v));
}

using SelectCommandsTest = AppTest;

int InteractiveCount(const CZolcoreView& view) {
    return static_cast<int>(std::count_if(view.m_displayList.begin(), view.m_displayList.end(),
                                          [](GLEntity* e) { return e->m_nPickKind == 100; }));
}

TEST_F(SelectCommandsTest, NodeToolPerModelFillsLowestFreeSlot) {
    EXPECT_TRUE(app_->Execute(ID_SELECT_NODE));  // no model: no tool
    EXPECT_EQ(app_->m_view1.m_pMouseTool, nullptr);
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    EXPECT_EQ(frame().m_featurePointState, 2);
    EXPECT_EQ(InteractiveCount(app_->m_view1), mesh(0).GetNodeCount());
    EXPECT_EQ(InteractiveCount(app_->m_view2), mesh(1).GetNodeCount());
    auto* tool2 = dynamic_cast<SelectNodeTool*>(app_->m_view2.m_pMouseTool.get());
    ASSERT_NE(tool2, nullptr);
    EXPECT_EQ(tool2->m_pPatch, &mesh(1));

    auto* node = static_cast<KMeshNode*>(mesh(1).m_nodeList.GetTail());
    tool2->SelectNode(node);
    tool2->SelectNode(node);  // the same vertex again takes the next slot
    auto& table2 = frame().m_featurePoints[1];
    EXPECT_EQ(table2[0].node, node);
    EXPECT_EQ(table2[1].node, node);
    EXPECT_EQ(node->m_nFeatureIndex, 1);
    EXPECT_TRUE(app_->m_view2.m_markerUsed[0] && app_->m_view2.m_markerUsed[1]);
    EXPECT_TRUE(frame().m_featurePoints[0][0].IsEmpty());  // model 1 untouched
    EXPECT_FALSE(app_->m_view1.m_markerUsed[0]);

    // Deleting slot 1 and clicking again refills it.
    frame().DeleteFeaturePoint(1, 1);
    EXPECT_TRUE(table2[0].IsEmpty());
    tool2->SelectNode(node);
    EXPECT_EQ(table2[0].node, node);

    // Another tool takes the vertices out of the views again.
    ASSERT_TRUE(app_->Execute(ID_SELECT_FACE_NODE));
    EXPECT_EQ(InteractiveCount(app_->m_view1), 0);
    EXPECT_EQ(InteractiveCount(app_->m_view2), 0);
    EXPECT_EQ(app_->m_view1.m_displayList, std::vector<GLEntity*>{doc().FirstBody()});
    EXPECT_EQ(app_->m_view2.m_displayList, std::vector<GLEntity*>{doc().LastBody()});
    EXPECT_NE(dynamic_cast<BRV_AddSubdivisionCurveTool*>(app_->m_view1.m_pMouseTool.get()), nullptr);
}

// The body of a replacing import has no view of its own and no model slot; its points still go
// to model 1's table, where the panel can delete them. With every slot taken a click changes
// nothing.
TEST_F(SelectCommandsTest, NodeToolOfAReplacingImportFillsModelOnesTable) {
    EXPECT_EQ(app_->m_view1.m_pFeaturePoints, &frame().m_featurePoints[0]);
    EXPECT_EQ(app_->m_view2.m_pFeaturePoints, &frame().m_featurePoints[1]);
    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_PWN));
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    auto* tool = dynamic_cast<SelectNodeTool*>(app_->m_view1.m_pMouseTool.get());
    ASSERT_NE(tool, nullptr);
    auto* node = static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead());
    tool->SelectNode(node);
    auto& table = frame().m_featurePoints[0];
    EXPECT_EQ(table[0].node, node);
    EXPECT_EQ(node->m_nFeatureIndex, 0);
    EXPECT_EQ(node->m_bIncluded, 1);
    EXPECT_TRUE(app_->m_view1.m_markerUsed[0]);
    frame().DeleteFeaturePoint(1, 0);
    EXPECT_TRUE(table[0].IsEmpty());
    EXPECT_FALSE(app_->m_view1.m_markerUsed[0]);
    EXPECT_EQ(node->m_bIncluded, 0);

    for (int k = 0; k < kFeatureSlotNum; ++k) tool->SelectNode(node);
    auto* other = static_cast<KMeshNode*>(mesh(0).m_nodeList.GetTail());
    tool->SelectNode(other);
    EXPECT_EQ(other->m_bIncluded, 0);
    EXPECT_EQ(other->m_nFeatureIndex, -1);
}

// Window pixel (x, y) of a 200 x 200 view shows world point (x / 100 - 1, 1 - y / 100, 0), looking
// along -z or +z.
void FlatView(CZolcoreView& view) {
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(view.m_modelview, id, sizeof id);
    std::memcpy(view.m_projection, id, sizeof id);
    view.m_width = view.m_height = 200;
    const int vp[4] = {0, 0, 200, 200};
    std::memcpy(view.m_viewport, vp, sizeof vp);
}

TEST_F(SelectCommandsTest, FaceNodeSnapsToEdgesAndCorners) {
    frame().LoadModel(WriteModel("strip.obj", shapes::MakeTwoTriangleStrip));
    ASSERT_TRUE(app_->Execute(ID_SELECT_FACE_NODE));
    auto* tool = dynamic_cast<BRV_AddSubdivisionCurveTool*>(app_->m_view1.m_pMouseTool.get());
    ASSERT_NE(tool, nullptr);
    FlatView(app_->m_view1);
    auto& table = frame().m_featurePoints[0];
    auto screen = [](double X, double Y) { return std::pair<double, double>{(X + 1) * 100, 100 - Y * 100}; };

    auto [ex, ey] = screen(0.5, 0.002);  // near the middle of the bottom edge
    ASSERT_TRUE(tool->PlaceAt(ex, ey));
    EXPECT_EQ(table[0].type, 1);
    auto [cx, cy] = screen(0.998, 0.002);  // near corner (1, 0)
    ASSERT_TRUE(tool->PlaceAt(cx, cy));
    EXPECT_EQ(table[1].type, 0);
    EXPECT_EQ(table[1].node->m_coord[0], 1.0);
    EXPECT_EQ(table[1].node->m_coord[1], 0.0);
    auto [fx, fy] = screen(0.7, 0.2);  // inside a face
    ASSERT_TRUE(tool->PlaceAt(fx, fy));
    EXPECT_EQ(table[2].type, 2);
    double x, y, z;
    ASSERT_TRUE(table[2].GetPosition(x, y, z));
    EXPECT_NEAR(x, 0.7, 1e-9);
    EXPECT_NEAR(y, 0.2, 1e-9);
    EXPECT_TRUE(app_->m_view1.m_markerUsed[2]);
    auto [mx, my] = screen(1.5, 0.5);  // off the mesh: nothing printed, nothing placed
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(tool->PlaceAt(mx, my));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(table[3].IsEmpty());
}

TEST_F(SelectCommandsTest, ClusterToolIsHarmlessAndSketchToolKeepsAPolygon) {
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_CLUSTER));
    auto* cluster = dynamic_cast<SelectClusterTool*>(app_->m_view1.m_pMouseTool.get());
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(app_->m_view2.m_pMouseTool, nullptr);
    EXPECT_EQ(InteractiveCount(app_->m_view1), 0);
    MouseEvent e;
    e.flags = 1;
    EXPECT_EQ(cluster->OnMouseEvent(0, e), 1);
    EXPECT_EQ(cluster->OnConfirm(), 0);
    e.key = KEY_ESCAPE;
    EXPECT_EQ(cluster->OnMouseEvent(3, e), 2);

    ASSERT_TRUE(app_->Execute(ID_CROSSPARAM_BLENDING));
    auto* sketch = dynamic_cast<BRV_SpecifyHideTool*>(app_->m_view1.m_pMouseTool.get());
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(sketch->m_pPatch, &mesh(0));
    MouseEvent key;
    key.key = KEY_DELETE;
    MouseEvent left{10, 20, 1, 0};
    sketch->OnMouseEvent(0, left);
    sketch->OnMouseEvent(3, key);  // a single point stays
    EXPECT_EQ(sketch->m_points[0].size(), 1u);
    MouseEvent left2{30, 40, 1, 0};
    sketch->OnMouseEvent(0, left2);
    MouseEvent move{50, 60, 0, 0};
    sketch->OnMouseEvent(2, move);
    EXPECT_EQ(sketch->m_curX, 50);
    sketch->OnMouseEvent(3, key);
    ASSERT_EQ(sketch->m_points[0].size(), 1u);
    EXPECT_EQ(sketch->m_prevX, 10);
    EXPECT_EQ(app_->m_view1.m_bandColor[0], 0.65f);
    MouseEvent right{0, 0, 2, 0};
    sketch->OnMouseEvent(0, right);
    EXPECT_TRUE(sketch->m_points[0].empty());
    key.key = KEY_LEFT;
    sketch->OnMouseEvent(3, key);
    EXPECT_EQ(app_->m_view1.m_yRotation, -10.0f);
}

}  // namespace
