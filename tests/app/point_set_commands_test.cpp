// Edit > Find Normals, Shift To Origin, Adjust Orientation, LDN -> KMesh; File > Import > LDI
// Files and Database, through the command table.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app_fixture.h"
#include "mesh/mesh_patch.h"
#include "pointset/ldi_solid.h"
#include "support/shapes.h"

namespace {

// Builds an LDN byte image in host byte order, with 4-byte ints and 8-byte doubles: the int n, the
// double w, three zero doubles, then, for each entry of counts, that count followed by count
// records of four doubles (1 + s, 1, 0, 0). For example, {2, 1, 0} gives 36 + (4 + 64) + (4 + 32)
// + 4 = 144 bytes.
std::string LdnBytes(int n, double w, const std::vector<int>& counts) {
    std::string b;
    auto i32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto f64 = [&](double v) { b.append(reinterpret_cast<const char*>(&v), 8); };
    i32(n);
    f64(w);
    f64(0), f64(0), f64(0);
    for (int c : counts) {
        i32(c);
        for (int s = 0; s < c; ++s) f64(1 + s), f64(1), f64(0), f64(0);
    }
    return b;
}

using PointSetCommandsTest = AppTest;

// With no model loaded, each of the four commands stays enabled and reports itself handled, yet it
// must add no body, show no message and redraw neither view.
TEST_F(PointSetCommandsTest, NoModelDoesNothing) {
    for (int id :
         {ID_EDIT_FIND_NORMALS, ID_EDIT_SHIFT_TO_ORIGIN, ID_EDIT_ADJUST_ORIENTATION, ID_EDIT_LDN_TO_KMESH}) {
        EXPECT_TRUE(app_->IsEnabled(id));
        EXPECT_TRUE(app_->Execute(id));
    }
    EXPECT_EQ(doc().GetBodyCount(), 0);
    EXPECT_TRUE(host_.m_messages.empty());
    EXPECT_EQ(host_.m_redrawCount[0] + host_.m_redrawCount[1], 0);
}

TEST_F(PointSetCommandsTest, ShiftAndNormalsActOnTheLastModel) {
    LoadTwoModels();
    auto centroid = [](KMeshPatch& m, int axis) {
        double s = 0;
        for (KMeshNode* n : Items<KMeshNode>(m.m_nodeList)) s += n->m_coord[axis];
        return s / m.GetNodeCount();
    };
    // Moving model 2 by +5 on x makes its centroid nonzero, so the shift has work to do.
    for (KMeshNode* n : Items<KMeshNode>(mesh(1).m_nodeList)) n->m_coord[0] += 5;
    const double x1 = centroid(mesh(0), 0);
    ASSERT_TRUE(app_->Execute(ID_EDIT_SHIFT_TO_ORIGIN));
    EXPECT_NEAR(centroid(mesh(1), 0), 0, 1e-12);
    EXPECT_EQ(centroid(mesh(0), 0), x1);
    // Model 2 moved: its view, the right one, is redrawn and zoomed.
    EXPECT_GT(host_.m_redrawCount[1], 0);
    ASSERT_FALSE(host_.m_posted.empty());
    EXPECT_EQ(host_.m_posted.back().commandId, ID_VIEW_ZOOM_ALL);
    EXPECT_EQ(host_.m_posted.back().view, 1);
    // The octahedron has 6 nodes: too few for normals, nothing changes.
    double before = static_cast<KMeshNode*>(mesh(1).m_nodeList.GetHead())->m_normal[0];
    // The result of Execute is not checked; the test only checks that the head node's normal keeps
    // its old value.
    app_->Execute(ID_EDIT_FIND_NORMALS);
    EXPECT_EQ(static_cast<KMeshNode*>(mesh(1).m_nodeList.GetHead())->m_normal[0], before);
}

TEST_F(PointSetCommandsTest, AdjustOrientationBakesEachViewsRotation) {
    LoadTwoModels();
    // A 90 degree y rotation in view 1 and a zero x rotation in view 2, so only model 1's
    // coordinates should change.
    app_->m_view1.m_yRotation = 90;
    app_->m_view2.m_xRotation = 0;
    auto* n1 = static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead());
    auto* n2 = static_cast<KMeshNode*>(mesh(1).m_nodeList.GetHead());
    double p1[3], p2[3];
    std::memcpy(p1, n1->m_coord, sizeof p1);
    std::memcpy(p2, n2->m_coord, sizeof p2);
    ASSERT_TRUE(app_->Execute(ID_EDIT_ADJUST_ORIENTATION));
    // The expected position is a rotation about y by 90 times this factor, checked to 1e-12. After
    // that the rotation lives in the coordinates, so the view's y rotation must read 0. A wait
    // depth of 0 means every wait the command began was ended.
    const double a = 90 * 0.01747310703;
    EXPECT_NEAR(n1->m_coord[0], p1[0] * std::cos(a) + p1[2] * std::sin(a), 1e-12);
    EXPECT_NEAR(n1->m_coord[2], p1[2] * std::cos(a) - p1[0] * std::sin(a), 1e-12);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(n2->m_coord[r], p2[r], 1e-15);
    EXPECT_EQ(app_->m_view1.m_yRotation, 0.0f);
    EXPECT_EQ(host_.m_waitDepth, 0);
}

TEST_F(PointSetCommandsTest, LdiImportReplacesModelsWithPointSet) {
    LoadTwoModels();
    // The node tool adds node entities and a mouse tool to both views. The import must remove them
    // too, which is why view 2 ends up with an empty display list and no tool.
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));  // node entities in both views go with the models
    // The counts {2, 1, 0} hold 3 records in all, which matches the "Verts: 3" status pane.
    host_.QueueAnswer(WriteText("solid.ldn", LdnBytes(1, 0.5, {2, 1, 0})));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_LDI));
    EXPECT_EQ(host_.m_dialogs.back().title, "LDI Files Import");
    EXPECT_EQ(host_.m_dialogs.back().filter, "LDN files(*.ldn)|*.ldn||");
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 3");
    ASSERT_NE(doc().m_pSolidBody, nullptr);
    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(mesh(0).GetNodeCount(), 3);
    EXPECT_EQ(mesh(0).m_nModel, 1);
    auto& shown = app_->m_view1.m_displayList;
    EXPECT_EQ(shown.size(), 2u);  // the solid and its point set
    EXPECT_TRUE(app_->m_view2.m_displayList.empty());
    EXPECT_EQ(app_->m_view2.m_pMouseTool, nullptr);
    EXPECT_EQ(host_.m_waitDepth, 0);

    // A second import replaces both; a refused file leaves an empty solid and an empty point set.
    host_.QueueAnswer(WriteText("bad.ldn", LdnBytes(1, 0.5, {5})));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_LDI));
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 0");
    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(mesh(0).GetNodeCount(), 0);
    EXPECT_EQ(shown.size(), 2u);

    // Cancel changes nothing.
    host_.QueueCancel();
    ASSERT_TRUE(app_->Execute(ID_IMPORT_LDI));
    EXPECT_EQ(doc().GetBodyCount(), 1);
}

// Another replacing import drops the solid with the models: nothing of it is shown or kept,
// and the new point cloud takes seed normals, which are refused while a solid is loaded.
TEST_F(PointSetCommandsTest, ReplacingImportDropsTheSolid) {
    // The first LDI import sets the solid. The PWN import that follows must then clear both the
    // document's pointer and the frame's owned copy, and view 1 must show only the new body.
    host_.QueueAnswer(WriteText("solid.ldn", LdnBytes(1, 0.5, {2, 1, 0})));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_LDI));
    ASSERT_NE(doc().m_pSolidBody, nullptr);
    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_PWN));
    EXPECT_EQ(doc().m_pSolidBody, nullptr);
    EXPECT_EQ(frame().m_pSolidBodyOwned, nullptr);
    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(app_->m_view1.m_displayList, std::vector<GLEntity*>{doc().FirstBody()});
    host_.QueueAnswer(WriteText("seeds.txt", "1\n1 0 0\n0 1 0\n"));
    // Node 2's normal becoming 1 on y shows that seed normals are accepted once no solid is
    // loaded.
    ASSERT_TRUE(app_->Execute(ID_IMPORT_SEED_NORMALS));
    EXPECT_EQ(mesh(0).GetNodeByIndex(2)->m_normal[1], 1.0);
}

TEST_F(PointSetCommandsTest, DatabaseLoadsOnceFromTheDataFolder) {
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    ASSERT_TRUE(app_->Execute(ID_IMPORT_DATABASE));
    // Without a data folder, the first import shows exactly one message.
    EXPECT_EQ(host_.m_messages, (std::vector<std::string>{"cannot read database!"}));
    std::filesystem::create_directories(dir_ / "data");
    // Two lines in R.txt give m_nDbRows 2, and three values in F.txt give m_nDbFNum 3.
    WriteText("data/R.txt", "1 2\n3 4\n");
    WriteText("data/e.txt", "1 2\n");
    WriteText("data/PC.txt", "1 2\n");
    WriteText("data/Mean.txt", "5\n");
    WriteText("data/F.txt", "0 1 2\n");
    app_->Execute(ID_IMPORT_DATABASE);
    std::filesystem::current_path(cwd);
    // The message count stays at 1, so the second, successful load adds no message.
    EXPECT_EQ(host_.m_messages.size(), 1u);
    EXPECT_TRUE(frame().m_database.m_bDatabaseLoaded);
    EXPECT_EQ(frame().m_database.m_nDbRows, 2);
    EXPECT_EQ(frame().m_database.m_nDbFNum, 3);
}

}  // namespace
