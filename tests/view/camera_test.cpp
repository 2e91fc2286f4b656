// Camera, view commands and the camera tool, driven through the command table of a headless
// application. No OpenGL context is needed: projection uses the matrices a draw would save.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/application.h"
#include "app/headless_host.h"
#include "view/camera_tool.h"
#include "view/selection_tools.h"  // with the camera tool: one set of key codes for both
#include "view/view_commands.h"

namespace {

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override { app_ = std::make_unique<CKelvarinoApp>(host_, "no-such-unit.ini"); }
    CZolcoreView& view(int m = 0) { return m == 0 ? app_->m_view1 : app_->m_view2; }
    bool Run(int id, int v = 0) { return app_->Execute(id, v); }

    // Saved matrices of an unrotated draw of a w x h view: orthographic box of SetProjection,
    // identity model view.
    void FakeDraw(CZolcoreView& v, int w, int h) {
        v.SetSize(w, h);
        const double r = v.m_range, a = static_cast<double>(w) / h;
        const double sx = w > h ? 1 / (r * a) : 1 / r, sy = w > h ? 1 / r : a / r;
        const double p[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, -1 / r, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i) v.m_projection[i] = p[i], v.m_modelview[i] = (i % 5 == 0);
        v.m_viewport[0] = v.m_viewport[1] = 0;
        v.m_viewport[2] = w;
        v.m_viewport[3] = h;
        v.m_pixelsPerUnit = std::min(w, h) / (2.0f * v.m_range);
    }

    HeadlessHost host_{nullptr};
    std::unique_ptr<CKelvarinoApp> app_;
};

TEST_F(ViewTest, FreshViewStateAndPresetOrientations) {
    const CZolcoreView& v = view();
    EXPECT_EQ(v.m_bShowAxis, 1);
    EXPECT_EQ(v.m_bShading, 1);
    EXPECT_EQ(v.m_bFeaturePoints, 1);
    EXPECT_EQ(v.m_bLight, 1);
    EXPECT_EQ(v.m_bgColor[0] + v.m_bgColor[1] + v.m_bgColor[2], 3.0f);
    const struct {
        int id;
        float x, y;
    } presets[] = {{ID_VIEW_ISOMETRIC, 27, -45}, {ID_VIEW_BACK_ISOMETRIC, 27, 135},
                   {ID_VIEW_FRONT, 0, 0},        {ID_VIEW_BACK, 0, 180},
                   {ID_VIEW_TOP, 90, 0},         {ID_VIEW_BOTTOM, -90, 0},
                   {ID_VIEW_LEFT, 0, 90},        {ID_VIEW_RIGHT, 0, -90}};
    for (const auto& p : presets) {
        ASSERT_TRUE(Run(p.id, 1));
        EXPECT_EQ(view(1).m_xRotation, p.x) << p.id;
        EXPECT_EQ(view(1).m_yRotation, p.y) << p.id;
    }
    // The other view keeps its own camera.
    EXPECT_EQ(view(0).m_xRotation, 0.0f);
    EXPECT_EQ(view(0).m_yRotation, 0.0f);
}

TEST_F(ViewTest, ZoomCommandsAndFloor) {
    CZolcoreView& v = view();
    const float z0 = v.m_zoom;
    Run(ID_VIEW_ZOOM_IN);
    Run(ID_VIEW_ZOOM_OUT);
    EXPECT_FLOAT_EQ(v.m_zoom, z0 * 1.125f);
    for (int i = 0; i < 200; ++i) Run(ID_VIEW_ZOOM_OUT);
    EXPECT_FLOAT_EQ(v.m_zoom, 0.00001f);
    v.m_translation[0] = 3;
    Run(ID_VIEW_ZOOM_ALL);
    EXPECT_EQ(v.m_zoom, 1.0f);
    EXPECT_EQ(v.m_translation[0], 0.0f);
    EXPECT_EQ(v.m_range, 1.0f);  // empty view
}

TEST_F(ViewTest, TogglesFlipOnlyTheirViewAndShowCheckMarks) {
    const int toggles[] = {ID_VIEW_SHADING,       ID_VIEW_PROFILE,     ID_VIEW_MESH,
                           ID_VIEW_NODE,          ID_VIEW_NORMAL,      ID_VIEW_LIGHT,
                           ID_VIEW_EDGE_NODE,     ID_VIEW_GLOBAL_AXIS, ID_VIEW_FEATURE_POINTS,
                           ID_VIEW_FEATURE_INDEX, ID_VIEW_BASE_DOMAIN};
    for (int id : toggles) {
        const int before = ViewCommandCheck(view(0), id);
        ASSERT_GE(before, 0) << id;
        Run(id, 0);
        EXPECT_EQ(ViewCommandCheck(view(0), id), 1 - before) << id;
        EXPECT_EQ(ViewCommandCheck(view(1), id), before) << id;
    }
    EXPECT_EQ(ViewCommandCheck(view(0), ID_VIEW_SEED), -1);
    EXPECT_EQ(ViewCommandCheck(view(0), ID_VIEW_ZOOM_IN), -1);
}

TEST_F(ViewTest, CameraToolModes) {
    CZolcoreView& v = view();
    FakeDraw(v, 800, 600);
    Run(ID_VIEW_DYNAMIC_ZOOM);
    auto* tool = dynamic_cast<CameraTool*>(v.m_pMouseTool.get());
    ASSERT_NE(tool, nullptr);
    const float z0 = v.m_zoom;
    tool->OnMouseEvent(0, {100, 500, 1, 0});
    tool->OnMouseEvent(2, {100, 100, 1, 0});  // 400 pixels up
    EXPECT_FLOAT_EQ(v.m_zoom, z0 + 1.0f);
    tool->OnMouseEvent(1, {100, 100, 0, 0});
    EXPECT_EQ(tool->m_mode, CameraTool::ORBIT_PAN);

    Run(ID_VIEW_ZOOM_WINDOW);
    tool = dynamic_cast<CameraTool*>(v.m_pMouseTool.get());
    const float z1 = v.m_zoom;
    tool->OnMouseEvent(0, {300, 300, 1, 0});
    tool->OnMouseEvent(2, {400, 350, 1, 0});
    EXPECT_EQ(v.m_rubberBands.size(), 2u);  // the empty start rectangle and the dragged one
    tool->OnMouseEvent(1, {400, 350, 0, 0});
    EXPECT_FLOAT_EQ(v.m_zoom, z1 * 8.0f);  // min(800 / 100, 600 / 50)
    EXPECT_TRUE(v.m_rubberBands.empty());
    EXPECT_EQ(tool->m_mode, CameraTool::ORBIT_PAN);

    // A window of no height changes nothing and keeps the tool zooming by window.
    Run(ID_VIEW_ZOOM_WINDOW);
    tool = dynamic_cast<CameraTool*>(v.m_pMouseTool.get());
    const float z2 = v.m_zoom;
    tool->OnMouseEvent(0, {10, 10, 1, 0});
    tool->OnMouseEvent(1, {90, 10, 0, 0});
    EXPECT_EQ(v.m_zoom, z2);
    EXPECT_EQ(tool->m_mode, CameraTool::ZOOM_WINDOW);
}

// Dragging left turns the model the same way on screen whether its y axis points up or down.
TEST_F(ViewTest, OrbitFollowsTheMouseWithTheModelUpsideDown) {
    CZolcoreView& v = view();
    FakeDraw(v, 800, 600);
    CameraTool tool(&v, CameraTool::ORBIT_PAN);
    tool.OnMouseEvent(0, {400, 300, 1, 0});
    tool.OnMouseEvent(2, {380, 300, 1, 0});
    const float upright = v.m_yRotation;
    EXPECT_FLOAT_EQ(upright, -10.0f);
    v.m_modelview[5] = -1;  // the model's y axis now points down on the screen
    v.m_yRotation = 0;
    tool.OnMouseEvent(2, {360, 300, 1, 0});
    EXPECT_FLOAT_EQ(v.m_yRotation, 10.0f);
    // Right drag pans by pixels over pixels per unit.
    tool.OnMouseEvent(0, {0, 0, 2, 0});
    tool.OnMouseEvent(2, {30, 0, 2, 0});
    EXPECT_NEAR(v.m_translation[0], 30 / v.m_pixelsPerUnit, 1e-5);
}

TEST_F(ViewTest, ScreenAndWorldRoundTrip) {
    CZolcoreView& v = view();
    FakeDraw(v, 800, 600);
    double X, Y, Z, x, y;
    v.ScreenToWorld(400, 300, X, Y, Z);
    EXPECT_NEAR(X, 0, 1e-9);
    EXPECT_NEAR(Y, 0, 1e-9);
    v.WorldToScreen(0.5, 0.25, 0, x, y);
    v.ScreenToWorld(x, y, X, Y, Z);
    EXPECT_NEAR(X, 0.5, 1e-9);
    EXPECT_NEAR(Y, 0.25, 1e-9);
    double a, b, c;
    v.ViewDirection(a, b, c);
    EXPECT_NEAR(std::fabs(c), 1.0, 1e-9);
}

}  // namespace
