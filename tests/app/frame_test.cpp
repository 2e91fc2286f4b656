/*
 * Drives the frame through direct calls and through the application's command table, using the
 * AppTest fixture's host, which records dialogs, messages, posted commands, status panes and
 * wait-cursor counts. The tests cover loading models 1 and 2 and a model that cannot be used, and
 * feature point import, export and deletion. They also cover OBJ export and point-size activation,
 * clearing the methods, the model info box, disabled commands, dropped files and user
 * notifications. Each test checks both the frame's state and what the host was asked to show.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/control_panel.h"
#include "app_fixture.h"
#include "io/feature_points.h"
#include "kernel/console.h"

namespace {

// Counts lines with getline, so a last line without a newline still counts. A file that cannot be
// opened gives 0.
int CountLines(const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
}

// The index is the number a feature point file gives after "n".
KMeshNode* NodeAt(KMeshPatch& mesh, int index) { return mesh.GetNodeByIndex(index); }

// Records how the frame drives a method object.
struct FakeMethod : CrossParameterizationMethod {
    // The log is held by reference, and each Run or Clear appends the method's name and the call,
    // which records the order of calls.
    FakeMethod(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void Run(int[2][kFeatureSlotNum]) override { log.push_back(name + " run"); }
    void Clear() override { log.push_back(name + " clear"); }
    const char* Name() const override { return name.c_str(); }
    const RunReport& LastReport() const override { return report; }
    std::vector<std::string>& log;
    RunReport report;
    std::string name;
};

}  // namespace

TEST_F(AppTest, LoadModelFillsModelOneThenModelTwoThenNothing) {
    // State 2 is set first, so the test can see that importing model 1 resets it to 0.
    frame().m_featurePointState = 2;
    host_.QueueAnswer(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    ASSERT_TRUE(app_->Execute(ID_IMPORT_OBJ));
    ASSERT_EQ(host_.m_dialogs.size(), 1u);
    EXPECT_EQ(host_.m_dialogs[0].kind, FileDialogKind::Open);
    EXPECT_EQ(host_.m_dialogs[0].defaultExtension, ".OBJ");
    EXPECT_EQ(host_.m_dialogs[0].filter, "OBJ files(*.obj)|*.obj||");
    EXPECT_EQ(host_.m_dialogs[0].title, "OBJ Files Import");
    EXPECT_EQ(frame().m_featurePointState, 0);

    frame().m_featurePointState = 1;
    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    EXPECT_EQ(frame().m_featurePointState, 1);  // loading model 2 leaves the state alone
    ASSERT_EQ(doc().GetBodyCount(), 2);

    CZolcoreView* views[2] = {&app_->m_view1, &app_->m_view2};
    // A tetrahedron has 4 nodes and an octahedron has 6.
    const int nodes[2] = {4, 6};
    for (int m = 0; m < 2; ++m) {
        KBody* body = doc().m_entityList[m].get();
        EXPECT_EQ(body->m_pView, views[m]);
        EXPECT_EQ(body->m_pPatch->m_nModel, m + 1);
        EXPECT_EQ(body->m_pPatch->GetNodeCount(), nodes[m]);
        // Each view is given the feature point table of its own model.
        EXPECT_EQ(views[m]->m_pFeaturePoints, &frame().m_featurePoints[m]);
        ASSERT_EQ(views[m]->m_displayList.size(), 1u);
        EXPECT_EQ(views[m]->m_displayList[0], body);
    }
    ASSERT_NE(frame().m_pModel1Copy, nullptr);
    // The copy is a separate mesh with the loaded counts, not the body's own patch.
    EXPECT_NE(frame().m_pModel1Copy.get(), &mesh(0));
    EXPECT_EQ(frame().m_pModel1Copy->GetNodeCount(), 4);
    EXPECT_EQ(frame().m_pModel1Copy->GetFaceCount(), 4);

    std::vector<std::pair<int, int>> posted;
    // Each load posts zoom-all and then front view to its own view, in load order.
    host_.DrainPosted([&](int view, int id) { posted.push_back({view, id}); });
    EXPECT_EQ(posted,
              (std::vector<std::pair<int, int>>{
                  {0, ID_VIEW_ZOOM_ALL}, {0, ID_VIEW_FRONT}, {1, ID_VIEW_ZOOM_ALL}, {1, ID_VIEW_FRONT}}));

    // A third model is ignored without a message.
    frame().LoadModel(Path("tetra.obj"));
    EXPECT_EQ(doc().GetBodyCount(), 2);
    EXPECT_TRUE(host_.m_posted.empty());
    EXPECT_TRUE(host_.m_messages.empty());
}

TEST_F(AppTest, UnreadableModelStillTakesItsSlot) {
    // The file does not exist. The model still gets a body, but it is not displayed, no copy is
    // made and nothing is posted.
    frame().LoadModel(Path("missing.obj"));
    ASSERT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(host_.m_messages, std::vector<std::string>{"Can not open the data file"});
    EXPECT_TRUE(app_->m_view1.m_displayList.empty());
    EXPECT_EQ(frame().m_pModel1Copy, nullptr);
    EXPECT_TRUE(host_.m_posted.empty());

    // The failed load used up model 1's slot, so this file becomes model 2.
    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    ASSERT_EQ(doc().GetBodyCount(), 2);
    EXPECT_EQ(mesh(1).m_nModel, 2);
    EXPECT_EQ(mesh(1).GetNodeCount(), 6);
}

// A model the methods cannot work on is refused at import with a box that says why; like an
// unreadable file it keeps its slot, with an empty mesh.
TEST_F(AppTest, UnusableModelIsRefusedWithItsReason) {
    // Faces 1 to 4 close a tetrahedron, and "f 2 3 5" adds a third face on the edge between
    // vertices 2 and 3.
    const std::string membrane =
        WriteText("membrane.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 1\n"
                                  "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\nf 2 3 5\n");
    const std::string nan = WriteText("nan.obj", "v 0 0 0\nv 1 0 0\nv 0 nan 0\nf 1 2 3\n");
    frame().LoadModel(membrane);
    frame().LoadModel(nan);
    ASSERT_EQ(doc().GetBodyCount(), 2);
    // Both refused files keep a body, each with an empty mesh.
    for (int m = 0; m < 2; ++m) EXPECT_EQ(mesh(m).GetNodeCount(), 0);
    EXPECT_EQ(frame().m_pModel1Copy, nullptr);
    ASSERT_EQ(host_.m_messages.size(), 2u);
    EXPECT_EQ(host_.m_messages[0], "Model 1 (" + membrane +
                                       ") cannot be used: it is not a manifold surface: the edge between "
                                       "vertices 2 and 3 is shared by more than two faces (1 such edges).");
    // The message for the nan file names the line it came from.
    EXPECT_NE(host_.m_messages[1].find("line 3"), std::string::npos) << host_.m_messages[1];
}

// The first file goes to model 1, the second to model 2, later ones are ignored; markers follow
// the table of their model.
TEST_F(AppTest, FeaturePointFilesFillModelOneThenModelTwo) {
    // File a fills slot 0 with node 1 and slot 2 with node 3, and leaves slot 1 empty through the
    // NULL line.
    const std::string a = WriteText("a.fpt", "n 1\nNULL\nn 3\n");
    const std::string b = WriteText("b.fpt", "n 6\n");
    const std::string c = WriteText("c.fpt", "n 2\n");

    frame().LoadFeaturePoints(a);  // no model yet: nothing happens
    EXPECT_EQ(frame().m_featurePointState, 0);
    LoadTwoModels();
    // A mouse tool on view 2 lets the test check that the import drops it.
    app_->m_view2.SetMouseTool(std::make_unique<MouseTool>());

    host_.QueueAnswer(a);
    ASSERT_TRUE(app_->Execute(ID_IMPORT_FEATURE_POINTS));
    const FileDialogRequest& dlg = host_.m_dialogs.back();
    EXPECT_EQ(dlg.kind, FileDialogKind::Open);
    EXPECT_EQ(dlg.defaultExtension, ".fpt");
    EXPECT_EQ(dlg.filter, "FPT files(*.fpt)|*.fpt||");
    EXPECT_EQ(dlg.title, "fpt Files Import");
    EXPECT_EQ(app_->m_view2.m_pMouseTool, nullptr);
    EXPECT_EQ(frame().m_featurePointState, 1);
    // The pane counts the points set, not the table's 70 slots.
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4 | 6   feature pts: 2 | 0");
    EXPECT_EQ(host_.m_waitDepth, 0);
    FeaturePointTable& t1 = frame().m_featurePoints[0];
    EXPECT_EQ(t1[0].node, NodeAt(mesh(0), 1));
    EXPECT_TRUE(t1[1].IsEmpty());
    EXPECT_EQ(t1[2].node, NodeAt(mesh(0), 3));
    // The node records the zero-based slot it fills.
    EXPECT_EQ(NodeAt(mesh(0), 3)->m_nFeatureIndex, 2);
    const CZolcoreView& v1 = app_->m_view1;
    // Markers are shown only for the filled slots, 0 and 2.
    for (int k = 0; k < kFeatureSlotNum; ++k) EXPECT_EQ(v1.m_markerUsed[k], k == 0 || k == 2) << k;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(v1.m_markerPos[2][i], NodeAt(mesh(0), 3)->m_coord[i]);
    // Model 2's table is still empty, so its view shows no marker.
    for (int used : app_->m_view2.m_markerUsed) EXPECT_EQ(used, 0);

    frame().LoadFeaturePoints(b);
    // The second file goes to model 2 and moves the state to 2.
    EXPECT_EQ(frame().m_featurePointState, 2);
    EXPECT_EQ(frame().m_featurePoints[1][0].node, NodeAt(mesh(1), 6));
    EXPECT_EQ(app_->m_view2.m_markerUsed[0], 1);

    // A third file changes neither table and shows no message.
    frame().LoadFeaturePoints(c);
    EXPECT_EQ(frame().m_featurePoints[1][0].node, NodeAt(mesh(1), 6));
    EXPECT_EQ(t1[0].node, NodeAt(mesh(0), 1));
    EXPECT_TRUE(host_.m_messages.empty());
}

TEST_F(AppTest, SecondFeaturePointFileWaitsForModelTwo) {
    frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 1\n"));
    // With only model 1 loaded, the second file is ignored and the state stays at 1.
    frame().LoadFeaturePoints(WriteText("b.fpt", "n 2\n"));
    EXPECT_EQ(frame().m_featurePointState, 1);
    EXPECT_TRUE(frame().m_featurePoints[1][0].IsEmpty());

    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    // Once model 2 exists, the same file fills its table.
    frame().LoadFeaturePoints(Path("b.fpt"));
    EXPECT_EQ(frame().m_featurePointState, 2);
    EXPECT_EQ(frame().m_featurePoints[1][0].node, NodeAt(mesh(1), 2));
}

TEST_F(AppTest, MissingFeaturePointFileStillAdvancesTheState) {
    LoadTwoModels();
    // A file that cannot be read still moves the state to 1. The test expects no message and no
    // wait cursor.
    frame().LoadFeaturePoints(Path("missing.fpt"));
    EXPECT_EQ(frame().m_featurePointState, 1);
    EXPECT_TRUE(host_.m_messages.empty());
    EXPECT_EQ(host_.m_waitCount, 0);
}

TEST_F(AppTest, FeaturePointExportWritesBothTablesAndReadsBack) {
    LoadTwoModels();
    // Gives one line of each kind, "n", "e" and "f", so the export must round-trip all three.
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 4\ne 2 0.25\nf 3 0.2 0.3 0.5\n"));
    frame().LoadFeaturePoints(WriteText("b.fpt", "NULL\nn 5\n"));

    host_.QueueAnswer(Path("pts.fpt"));
    ASSERT_TRUE(app_->Execute(ID_EXPORT_FEATURE_POINTS));
    const FileDialogRequest& dlg = host_.m_dialogs.back();
    EXPECT_EQ(dlg.kind, FileDialogKind::Save);
    EXPECT_EQ(dlg.title, "Feature Points Export");
    EXPECT_EQ(dlg.filter, "FPT files(*.fpt)|*.fpt||");
    // Each file has one line per slot, 70 lines including empty slots.
    EXPECT_EQ(CountLines(Path("pts.fpt")), 70);
    // Model 2's file name has "(2)" inserted before the extension.
    EXPECT_EQ(CountLines(Path("pts(2).fpt")), 70);
    for (int m = 0; m < 2; ++m) {
        FeaturePointTable back;
        // Each slot read back must keep its type, and a filled slot must keep its position within
        // 1e-6.
        ASSERT_TRUE(ReadFeaturePointFile(Path(m == 0 ? "pts.fpt" : "pts(2).fpt").c_str(), mesh(m), back));
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            const FeaturePoint& want = frame().m_featurePoints[m][k];
            ASSERT_EQ(back[k].type, want.type) << m << " " << k;
            double p[3] = {}, q[3] = {};
            if (!want.IsEmpty()) {
                want.GetPosition(p[0], p[1], p[2]);
                back[k].GetPosition(q[0], q[1], q[2]);
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-6);
            }
        }
    }

    // Not an fpt name: nothing is written.
    host_.QueueAnswer(Path("pts.txt"));
    // A name that does not end in .fpt writes neither file and shows no message.
    app_->Execute(ID_EXPORT_FEATURE_POINTS);
    EXPECT_FALSE(std::filesystem::exists(Path("pts.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("pts(2).txt")));
    EXPECT_TRUE(host_.m_messages.empty());

    host_.QueueAnswer(Path("no/such/dir.fpt"));
    app_->Execute(ID_EXPORT_FEATURE_POINTS);
    // A directory with model 2's file name blocks only the second file.
    std::filesystem::create_directory(Path("q(2).fpt"));  // the second file cannot be created
    host_.QueueAnswer(Path("q.fpt"));
    app_->Execute(ID_EXPORT_FEATURE_POINTS);
    // The missing folder fails model 1, and the blocked name fails model 2, after q.fpt was
    // already written in full.
    EXPECT_EQ(host_.m_messages,
              (std::vector<std::string>{"cannot save for model 1", "cannot save for model 2"}));
    EXPECT_EQ(CountLines(Path("q.fpt")), 70);
    EXPECT_EQ(host_.m_waitDepth, 0);
}

TEST_F(AppTest, ObjExportWritesBothModelsNumberedFromOne) {
    // With no model loaded, the command asks for no file.
    app_->Execute(ID_EXPORT_OBJ);  // no model: nothing to ask for
    EXPECT_TRUE(host_.m_dialogs.empty());

    LoadTwoModels();
    for (int m = 0; m < 2; ++m)  // scrambled numbers must not reach the file
        for (KMeshNode* n : Items<KMeshNode>(mesh(m).m_nodeList)) n->m_nIndex += 100;
    host_.QueueAnswer(Path("a.obj"));
    ASSERT_TRUE(app_->Execute(ID_EXPORT_OBJ));
    const FileDialogRequest& dlg = host_.m_dialogs.back();
    EXPECT_EQ(dlg.kind, FileDialogKind::Save);
    EXPECT_EQ(dlg.defaultExtension, ".obj");
    EXPECT_EQ(dlg.filter, "OBJ files(*.obj)|*.obj||");
    EXPECT_EQ(dlg.title, "OBJ Files Export");
    for (int m = 0; m < 2; ++m) {
        KMeshPatch back;
        // Model 2 goes to the same name with "(2)" before the extension.
        ASSERT_TRUE(back.InputOBJFile(Path(m == 0 ? "a.obj" : "a(2).obj").c_str()));
        EXPECT_EQ(back.GetNodeCount(), mesh(m).GetNodeCount());
        EXPECT_EQ(back.GetEdgeCount(), mesh(m).GetEdgeCount());
        EXPECT_EQ(back.GetFaceCount(), mesh(m).GetFaceCount());
        // Both shapes are closed, so the reloaded meshes must have no boundary edges.
        EXPECT_EQ(back.CountBoundaryEdges(), 0);
        // The export renumbers the nodes of the mesh itself from 1, undoing the +100 above.
        EXPECT_EQ(mesh(m).GetNodeByIndex(1)->m_nIndex, 1);
    }

    host_.QueueAnswer(Path("b.off"));
    // A name that is not .obj writes nothing.
    app_->Execute(ID_EXPORT_OBJ);
    EXPECT_FALSE(std::filesystem::exists(Path("b.off")));

    host_.QueueAnswer(Path("no/such/dir.obj"));
    app_->Execute(ID_EXPORT_OBJ);
    std::filesystem::create_directory(Path("c(2).obj"));
    host_.QueueAnswer(Path("c.obj"));
    app_->Execute(ID_EXPORT_OBJ);
    // The two failures are worded differently for model 1 and model 2, and model 1's file is still
    // written when model 2's fails.
    EXPECT_EQ(host_.m_messages, (std::vector<std::string>{"cannot save model 1", "cannot save for model 2"}));
    EXPECT_TRUE(std::filesystem::exists(Path("c.obj")));

    host_.QueueCancel();
    // Cancelling the dialog adds no message.
    app_->Execute(ID_EXPORT_OBJ);
    EXPECT_EQ(host_.m_messages.size(), 2u);
    EXPECT_EQ(host_.m_waitDepth, 0);
}

TEST_F(AppTest, DeleteFeaturePointClearsSlotNodeAndMarker) {
    LoadTwoModels();
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 2\nNULL\nn 3\n"));
    // Slot 0 is on node 2, and slot 2 is on node 3.
    KMeshNode* n2 = NodeAt(mesh(0), 2);
    ASSERT_EQ(n2->m_nFeatureIndex, 0);
    const int updates = host_.m_updateCount;

    // Slot numbers passed here start at 1 and model numbers at 0, so (1, 0) clears model 1's slot
    // index 0.
    frame().DeleteFeaturePoint(1, 0);
    EXPECT_TRUE(frame().m_featurePoints[0][0].IsEmpty());
    EXPECT_EQ(n2->m_nFeatureIndex, -1);
    EXPECT_EQ(n2->m_bIncluded, 0);
    EXPECT_EQ(app_->m_view1.m_markerUsed[0], 0);
    EXPECT_EQ(app_->m_view1.m_markerUsed[2], 1);
    // One redraw of view 0 and one update follow, and view 0 becomes active for both the host and
    // the frame.
    EXPECT_EQ(host_.m_redrawCount[0], 1);
    EXPECT_EQ(host_.m_updateCount, updates + 1);
    EXPECT_EQ(host_.m_activePane, 0);
    EXPECT_EQ(frame().m_nActiveView, 0);

    // An empty slot, a slot or model out of range: nothing at all happens.
    for (auto [slot, model] : {std::pair{2, 0}, {3, 1}, {0, 0}, {71, 0}, {3, 2}, {-1, -1}})
        frame().DeleteFeaturePoint(slot, model);
    // Only the first deletion redrew anything.
    EXPECT_EQ(host_.m_redrawCount[0] + host_.m_redrawCount[1], 1);
    EXPECT_EQ(host_.m_updateCount, updates + 1);
    EXPECT_EQ(frame().m_featurePoints[0][2].node, NodeAt(mesh(0), 3));
}

// The view whose marker size is set becomes the active one, for the frame as for the host, even
// when the size itself is refused.
TEST_F(AppTest, PointSizeActivatesTheViewOfItsModel) {
    // Model index 1 belongs to the second view.
    SetPointSize(frame(), 1, 2.0);
    EXPECT_EQ(app_->m_view2.m_pointSize, 2.0);
    EXPECT_EQ(host_.m_activePane, 1);
    EXPECT_EQ(frame().m_nActiveView, 1);
    // The text "abc" is refused, so view 1 keeps its size of 1.0, yet view 0 still becomes active.
    ControlPanelSetPointSize(frame(), "abc", 0);
    EXPECT_EQ(app_->m_view1.m_pointSize, 1.0);
    EXPECT_EQ(host_.m_activePane, 0);
    EXPECT_EQ(frame().m_nActiveView, 0);
}

TEST_F(AppTest, ClearCallsClusteringThenDirectAndKeepsThem) {
    // With no method set, only one update is requested.
    EXPECT_TRUE(app_->Execute(ID_CROSSPARAM_CLEAR));  // before any method: only the redraw request
    EXPECT_EQ(host_.m_updateCount, 1);

    std::vector<std::string> log;
    frame().m_pDirectMethod = std::make_unique<FakeMethod>(log, "direct");
    frame().m_pClusteringMethod = std::make_unique<FakeMethod>(log, "clustering");
    app_->Execute(ID_CROSSPARAM_CLEAR);
    // The clustering method is cleared before the direct method, and the frame keeps both objects.
    EXPECT_EQ(log, (std::vector<std::string>{"clustering clear", "direct clear"}));
    EXPECT_NE(frame().m_pDirectMethod, nullptr);
    EXPECT_NE(frame().m_pClusteringMethod, nullptr);
    EXPECT_EQ(host_.m_updateCount, 2);
}

TEST_F(AppTest, ModelInfoShowsTheCountsOfBothModels) {
    // With no model loaded, the box is not shown.
    app_->Execute(ID_HELP_MODEL_INFO);
    EXPECT_TRUE(host_.m_messages.empty());

    frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    app_->Execute(ID_HELP_MODEL_INFO);
    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    app_->Execute(ID_HELP_MODEL_INFO);
    // With only model 1 loaded, both columns show model 1's counts: 4 nodes, 6 edges and 4 faces.
    // The octahedron has 6, 12 and 8.
    EXPECT_EQ(host_.m_messages,
              (std::vector<std::string>{
                  "\t model 1 \t model 2 \n node # \t 4 \t 4 \n edge # \t 6 \t 6 \n face # \t 4 \t 4",
                  "\t model 1 \t model 2 \n node # \t 4 \t 6 \n edge # \t 6 \t 12 \n face # \t 4 \t 8"}));
}

TEST_F(AppTest, DisabledExportsSaySo) {
    // Each disabled command is still handled and shows the same message.
    for (int id : {ID_EXPORT_MORPHING, ID_EXPORT_MODEL1, ID_EXPORT_MODEL2}) EXPECT_TRUE(app_->Execute(id));
    EXPECT_EQ(host_.m_messages, std::vector<std::string>(3, "This function is disabled"));
}

TEST_F(AppTest, DroppedFilesLoadByEndingInOrder) {
    const std::string obj = WriteModel("TETRA.OBJ", shapes::MakeTetrahedron);
    const std::string fpt = WriteText("a.fpt", "n 2\n");
    const std::string off = WriteText("x.off", "OFF\n");
    // The trailing spaces and tab are trimmed, and an upper-case ending still matches. The
    // expectations leave the tetrahedron as the only body, with the dropped feature file applied
    // to it.
    app_->DropFiles({obj + "  \t", off, fpt, Path("notes.txt")});
    EXPECT_EQ(doc().GetBodyCount(), 1);
    EXPECT_EQ(frame().m_featurePointState, 1);
    EXPECT_EQ(frame().m_featurePoints[0][0].node, NodeAt(mesh(0), 2));
    EXPECT_EQ(host_.m_waitDepth, 0);
    // Loading shows the wait cursor at least once, and every wait is ended.
    EXPECT_GE(host_.m_waitCount, 1);
}

// The core's user notifications reach the host's message box while the application exists.
TEST_F(AppTest, NotifyUserGoesToTheMessageBox) {
    NotifyUser("hello");
    EXPECT_EQ(host_.m_messages, std::vector<std::string>{"hello"});
    app_.reset();
    // Once the application is gone, the notification goes to standard error. Capturing it keeps
    // the test output quiet, and the host records no new message.
    testing::internal::CaptureStderr();
    NotifyUser("after");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_.m_messages.size(), 1u);
}
