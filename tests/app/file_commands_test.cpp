// Replacing imports, the seed-normal import and the point and mesh exports as frame commands.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/command_ids.h"
#include "app_fixture.h"
#include "io/feature_points.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A replacing import drops both models, the feature points that pointed into them and the
// camera's fit, and shows the new body alone in the left view.
TEST_F(AppTest, ReplacingImportTakesTheDocumentOver) {
    LoadTwoModels();
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 1\nn 2\n"));
    ASSERT_FALSE(frame().m_featurePoints[0][0].IsEmpty());
    host_.m_posted.clear();

    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_PWN));
    ASSERT_EQ(host_.m_dialogs.size(), 1u);
    const FileDialogRequest& d = host_.m_dialogs[0];
    EXPECT_EQ(d.kind, FileDialogKind::Open);
    EXPECT_EQ(d.defaultExtension, ".PWN");
    EXPECT_EQ(d.filter, "PWN files(*.pwn)|*.pwn||");
    EXPECT_EQ(d.title, "PWN Files Import");

    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(mesh(0).GetNodeCount(), 3);
    EXPECT_EQ(mesh(0).m_nModel, 1);
    EXPECT_EQ(doc().FirstBody()->m_pView, nullptr);
    ASSERT_EQ(app_->m_view1.m_displayList.size(), 1u);
    EXPECT_EQ(app_->m_view1.m_displayList[0], doc().FirstBody());
    EXPECT_TRUE(app_->m_view2.m_displayList.empty());
    EXPECT_TRUE(frame().m_featurePoints[0][0].IsEmpty());
    EXPECT_FALSE(app_->m_view1.m_markerUsed[0]);
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 3");
    ASSERT_FALSE(host_.m_posted.empty());
    EXPECT_EQ(host_.m_posted.front().view, 0);
    EXPECT_EQ(host_.m_posted.front().commandId, ID_VIEW_ZOOM_ALL);
    EXPECT_EQ(host_.m_waitDepth, 0);

    // The next OBJ import sits beside the point cloud as model 2.
    frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    EXPECT_EQ(doc().GetBodyCount(), 2);
}

// Node tools of both views hold entities that point into the meshes; they go with the models.
TEST_F(AppTest, ReplacingImportDropsTheToolsOfBothViews) {
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    ASSERT_NE(app_->m_view2.m_pMouseTool, nullptr);
    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_PWN));
    EXPECT_EQ(app_->m_view1.m_pMouseTool, nullptr);
    EXPECT_EQ(app_->m_view2.m_pMouseTool, nullptr);
    EXPECT_TRUE(app_->m_view2.m_displayList.empty());
    EXPECT_EQ(app_->m_view1.m_displayList, std::vector<GLEntity*>{doc().FirstBody()});
}

// The copy of model 1 goes with model 1: an OBJ import after a replacing import fills model 2
// only, so the final result is refused rather than written with the faces of a dropped model.
TEST_F(AppTest, ReplacingImportDropsTheCopyOfModelOne) {
    frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    ASSERT_NE(frame().m_pModel1Copy, nullptr);
    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_PWN));
    EXPECT_EQ(frame().m_pModel1Copy, nullptr);
    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    ASSERT_EQ(doc().GetBodyCount(), 2);
    const size_t dialogs = host_.m_dialogs.size();
    ASSERT_TRUE(app_->Execute(ID_EXPORT_FINAL_RESULT));
    ASSERT_FALSE(host_.m_messages.empty());
    EXPECT_EQ(host_.m_messages.back(), "The final result needs model 1 imported from an OBJ file");
    EXPECT_EQ(host_.m_dialogs.size(), dialogs);
}

TEST_F(AppTest, ReplacingImportDialogsAndCancel) {
    const struct {
        int id;
        const char *ext, *filter, *title;
    } imports[] = {
        {ID_IMPORT_OFF, ".OFF", "OFF files(*.off)|*.off||", "OFF Files Import"},
        {ID_IMPORT_ASC, ".ASC", "ASC files(*.asc)|*.asc||", "ASC Files Import"},
        {ID_IMPORT_BSF, ".BSF", "BSF files(*.bsf)|*.bsf||", "BSF Files Import"},
        {ID_IMPORT_BINARY, ".TMP", "Binary files(*.tmp)|*.tmp||", "Binary Files Import"},
        {ID_IMPORT_SEED_NORMALS, ".TXT", "ASC files(*.txt)|*.txt||", "TXT Files Import"},
    };
    LoadTwoModels();
    for (const auto& imp : imports) {
        host_.QueueCancel();
        ASSERT_TRUE(app_->Execute(imp.id)) << imp.title;
        const FileDialogRequest& d = host_.m_dialogs.back();
        EXPECT_EQ(d.defaultExtension, imp.ext);
        EXPECT_EQ(d.filter, imp.filter);
        EXPECT_EQ(d.title, imp.title);
        EXPECT_EQ(doc().GetBodyCount(), 2) << imp.title;
    }
}

// An unreadable file still leaves the new, empty body as the only entity, not displayed.
TEST_F(AppTest, ReplacingImportOfMissingFile) {
    LoadTwoModels();
    host_.QueueAnswer(Path("missing.off"));
    app_->Execute(ID_IMPORT_OFF);
    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(mesh(0).GetNodeCount(), 0);
    EXPECT_TRUE(app_->m_view1.m_displayList.empty());
    ASSERT_FALSE(host_.m_messages.empty());
    EXPECT_EQ(host_.m_messages.back(), "Can not open the data file");
}

TEST_F(AppTest, SeedNormalsGoToTheLastBody) {
    host_.QueueAnswer(WriteText("cloud.pwn", kPointsPwn));
    app_->Execute(ID_IMPORT_PWN);
    host_.QueueAnswer(WriteText("seeds.txt", "1\n1 0 0\n0 1 0\n"));
    app_->m_view1.m_listValid[0] = 1;
    app_->Execute(ID_IMPORT_SEED_NORMALS);
    const KMeshNode* n = mesh(0).GetNodeByIndex(2);
    EXPECT_EQ(n->m_normal[1], 1.0);
    EXPECT_EQ(app_->m_view1.m_listValid[0], 0);
}

TEST_F(AppTest, ExportsWriteTheirBodies) {
    LoadTwoModels();  // tetrahedron, octahedron
    const struct {
        int id;
        const char *file, *ext, *filter, *title;
        int lines;
    } exports[] = {
        {ID_EXPORT_PWN, "a.pwn", ".pwn", "PWN files(*.pwn)|*.pwn||", "PWN Files Export",
         (1 + 4 + 4) + (1 + 6 + 6)},
        {ID_EXPORT_PLY, "a.ply", ".ply", "PLY files(*.ply)|*.ply||", "PLY Files Export", 9 + 6 + 8},
        {ID_EXPORT_TXT, "a.txt", ".txt", "TXT files(*.txt)|*.txt||", "TXT Files Export", 10},
        {ID_EXPORT_ASC, "a.asc", ".asc", "ASC files(*.asc)|*.asc||", "ASC Files Export", 6},
        {ID_EXPORT_DUAL_MESH, "d.obj", ".obj", "OBJ files(*.obj)|*.obj||", "OBJ Files Export", 4 + 4 + 8 + 6},
        {ID_EXPORT_FACE_POINTS, "f.txt", ".txt", "TXT files(*.txt)|*.txt||", "TXT Files Export", 8},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.title);
        host_.QueueAnswer(Path(e.file));
        ASSERT_TRUE(app_->Execute(e.id));
        const FileDialogRequest& d = host_.m_dialogs.back();
        EXPECT_EQ(d.kind, FileDialogKind::Save);
        EXPECT_EQ(d.defaultExtension, e.ext);
        EXPECT_EQ(d.filter, e.filter);
        EXPECT_EQ(d.title, e.title);
        const std::string text = ReadAll(Path(e.file));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), e.lines);
    }
    // The PLY holds the last body only, so its header tells the truth.
    const std::string ply = ReadAll(Path("a.ply"));
    EXPECT_NE(ply.find("element vertex 6\n"), std::string::npos);
    EXPECT_NE(ply.find("element face 8\n"), std::string::npos);
    EXPECT_EQ(host_.m_waitDepth, 0);
}

TEST_F(AppTest, ExportsWithoutModelsAskNothing) {
    for (int id : {ID_EXPORT_PWN, ID_EXPORT_PLY, ID_EXPORT_TXT, ID_EXPORT_ASC, ID_EXPORT_DUAL_MESH,
                   ID_EXPORT_FACE_POINTS})
        app_->Execute(id);
    EXPECT_TRUE(host_.m_dialogs.empty());
}
