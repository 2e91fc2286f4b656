// What the desktop program tells its user and lets them take back: the counts pane and the title,
// the reasons a command gives when it cannot act, where an export wrote, which slot a pick
// filled; undo and redo of hand edits and the points past which they cannot reach; Escape out of
// a tool; the aligned morph; a progress bar for all of a run, the look over its result included.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include "app/blend.h"
#include "app/control_panel.h"
#include "app/similarity_fit.h"
#include "app_fixture.h"
#include "support/method_fixtures.h"
#include "view/camera_tool.h"
#include "view/selection_tools.h"

namespace {

using DesktopFeedbackTest = AppTest;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

KMeshNode* NodeAt(KMeshPatch& mesh, int position) {
    int i = 0;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        if (i++ == position) return n;
    return nullptr;
}

// What the window shows of long commands: their titles, and every stage reported while one runs
// (the window repaints only then); reports with no long command running are kept apart.
class ProgressLog : public HeadlessHost {
public:
    ProgressLog() : HeadlessHost(nullptr) {}
    void BeginProgress(const std::string& title, bool cancellable) override {
        m_open = true;
        titles.push_back(title);
        HeadlessHost::BeginProgress(title, cancellable);
    }
    bool Progress(const std::string& stage, double fraction) override {
        std::vector<std::string>& list = m_open ? shown : unseen;
        if (list.empty() || list.back() != stage) list.push_back(stage);
        return HeadlessHost::Progress(stage, fraction);
    }
    void EndProgress() override {
        m_open = false;
        HeadlessHost::EndProgress();
    }
    bool Shown(const std::string& stage) const { return std::find(shown.begin(), shown.end(), stage) != shown.end(); }
    std::vector<std::string> titles, shown, unseen;

private:
    bool m_open = false;
};

TEST_F(DesktopFeedbackTest, ImportRunAndTheLookOverTheResultKeepTheWindowLive) {
    ProgressLog log;
    CKelvarinoApp app(log, Path("log.ini").c_str());
    app.DropFiles({WriteModel("sphere.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); }),
                   WriteModel("ellipsoid.obj", [](KMeshPatch& p) { method_fixtures::StretchedIcosphere(p, 2); }),
                   WriteText("sphere.fpt", method_fixtures::CornerLines()),
                   WriteText("ellipsoid.fpt", method_fixtures::CornerLines())});
    // Dropped files are read as File > Import reads them.
    EXPECT_EQ(log.titles, std::vector<std::string>{"Import"});
    EXPECT_TRUE(log.Shown("Reading model 2"));
    log.titles.clear();
    log.shown.clear();
    testing::internal::CaptureStdout();
    app.m_frame.RunMethod("original");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(HasModel1Mapping(app.m_frame)) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
    EXPECT_EQ(log.titles, (std::vector<std::string>{"Original", "Checking the map"}));
    // The method's stages, then the look over its result: distortion, folds, exchanged feature points.
    const auto refining = std::find(log.shown.begin(), log.shown.end(), "Refining the map");
    const auto checking = std::find(log.shown.begin(), log.shown.end(), "Checking the map");
    EXPECT_LT(refining, checking);
    EXPECT_TRUE(log.Shown("Looking for folded faces"));
    EXPECT_TRUE(log.Shown("Comparing feature point distances"));
    EXPECT_TRUE(log.unseen.empty()) << log.unseen.front();

    // Colouring by distortion looks the map over again, also behind a progress bar.
    log.shown.clear();
    testing::internal::CaptureStdout();
    app.Execute(ID_VIEW_MAP_DISTORTION);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app.m_frame.m_bMapDistortion);
    EXPECT_EQ(log.titles.back(), "Map distortion");
    EXPECT_TRUE(log.Shown("Looking for folded faces"));
    EXPECT_TRUE(log.Shown("Colouring the faces"));
    EXPECT_TRUE(log.unseen.empty()) << log.unseen.front();
}

TEST_F(DesktopFeedbackTest, CountsPaneAndTitleFollowWhatIsLoaded) {
    EXPECT_EQ(frame().ModelSummary(), "Verts: 0");
    frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4");
    EXPECT_EQ(host_.m_title, "tetra.obj - Kelvarino");
    frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4 | 6");
    EXPECT_EQ(host_.m_title, "tetra.obj | octa.obj - Kelvarino");
    // Two of the file's lines name vertices; the pane counts the points set, not the table's size.
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 1\nNULL\nn 3\n"));
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4 | 6   feature pts: 2 | 0");
    EXPECT_EQ(host_.m_statusPanes[0], "2 feature points of model 1 loaded from a.fpt");
    frame().DeleteFeaturePoint(3, 0);
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4 | 6   feature pts: 1 | 0");
    EXPECT_EQ(host_.m_statusPanes[0], "Feature point 3 of model 1 deleted");
}

// Each command that cannot act says why, in the status line or a box.
TEST_F(DesktopFeedbackTest, RefusedCommandsSayWhy) {
    const struct {
        bool twoModels;
        std::function<void(CKelvarinoApp&)> run;
        const char* says;
    } cases[] = {
        {false, [](CKelvarinoApp& a) { a.Execute(ID_CROSSPARAM_ORIGINAL); }, "Original needs two models"},
        {false, [](CKelvarinoApp& a) { a.Execute(ID_CROSSPARAM_CLUSTERING); }, "needs two models"},
        {false, [](CKelvarinoApp& a) { a.Execute(ID_HELP_MODEL_INFO); }, "Model Info: no model is loaded"},
        {false, [](CKelvarinoApp& a) { a.Execute(ID_EXPORT_FINAL_RESULT); }, "no model is loaded"},
        {false, [](CKelvarinoApp& a) { ControlPanelSlider(a.m_frame, 10); }, "Run a method first"},
        {true, [](CKelvarinoApp& a) { a.Execute(ID_CROSSPARAM_ORIGINAL); }, "Original needs feature points"},
        {true, [](CKelvarinoApp& a) { a.Execute(ID_CROSSPARAM_CLUSTERING); }, "needs feature points"},
        {true, [](CKelvarinoApp& a) { ControlPanelSlider(a.m_frame, 20); }, "Run a method first"},
        {true, [](CKelvarinoApp& a) { a.Execute(ID_EXPORT_FINAL_RESULT); }, "not been mapped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        host_.m_statusPanes[0].clear();
        host_.m_messages.clear();
        if (c.twoModels) LoadTwoModels();
        c.run(*app_);
        const std::string said = host_.m_statusPanes[0] + (host_.m_messages.empty() ? "" : host_.m_messages.back());
        EXPECT_TRUE(Contains(said, c.says)) << said;
        EXPECT_EQ(frame().Method("original"), nullptr);
    }
    // With only one feature point file the direct method still waits for the second.
    LoadTwoModels();
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 1\nn 2\nn 3\n"));
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    EXPECT_TRUE(Contains(host_.m_statusPanes[0], "Original needs feature points on both models"));
}

TEST_F(DesktopFeedbackTest, ExportsSayWhereTheyWrote) {
    LoadTwoModels();
    host_.QueueAnswer(Path("both.obj"));
    app_->Execute(ID_EXPORT_OBJ);
    EXPECT_EQ(host_.m_statusPanes[0], "Models written to " + Path("both.obj") + " and " + Path("both(2).obj"));
    host_.QueueAnswer(Path("points.fpt"));
    app_->Execute(ID_EXPORT_FEATURE_POINTS);
    EXPECT_TRUE(Contains(host_.m_statusPanes[0], "Feature points written to " + Path("points.fpt")));
    host_.QueueAnswer(Path("cloud.pwn"));
    app_->Execute(ID_EXPORT_PWN);
    EXPECT_EQ(host_.m_statusPanes[0], "Written to " + Path("cloud.pwn"));
}

TEST_F(DesktopFeedbackTest, PickNamesItsSlotAndAsksForThePartner) {
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    auto* tool1 = dynamic_cast<SelectNodeTool*>(app_->m_view1.m_pMouseTool.get());
    auto* tool2 = dynamic_cast<SelectNodeTool*>(app_->m_view2.m_pMouseTool.get());
    ASSERT_TRUE(tool1 && tool2);
    tool1->SelectNode(NodeAt(mesh(0), 2));
    EXPECT_EQ(host_.m_statusPanes[0], "Feature point 1 set on model 1; place its partner, point 1, on model 2");
    tool2->SelectNode(NodeAt(mesh(1), 0));
    EXPECT_EQ(host_.m_statusPanes[0], "Feature point 1 set on model 2");
    EXPECT_EQ(host_.m_statusPanes[4], "Verts: 4 | 6   feature pts: 1 | 1");
}

// Picks, a delete and a feature point file (with a vertex, an edge point and a face point) go
// back and forth; the node marks and the markers follow.
TEST_F(DesktopFeedbackTest, UndoAndRedoPickDeleteAndFile) {
    LoadTwoModels();
    FeaturePointTable& t1 = frame().m_featurePoints[0];
    frame().LoadFeaturePoints(WriteText("a.fpt", "n 2\ne 1 0.25\nf 1 0.2 0.3 0.5\n"));
    ASSERT_EQ(t1[0].type, 0);
    ASSERT_EQ(t1[1].type, 1);
    ASSERT_EQ(t1[2].type, 2);
    EXPECT_EQ(frame().m_featurePointState, 1);
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    auto* tool = dynamic_cast<SelectNodeTool*>(app_->m_view1.m_pMouseTool.get());
    KMeshNode* picked = NodeAt(mesh(0), 3);
    tool->SelectNode(picked);  // slot 4
    frame().DeleteFeaturePoint(1, 0);
    EXPECT_TRUE(t1[0].IsEmpty());

    app_->Execute(ID_EDIT_UNDO);  // the delete
    EXPECT_EQ(host_.m_statusPanes[0], "Undone: delete of feature point 1 on model 1");
    ASSERT_EQ(t1[0].type, 0);
    EXPECT_EQ(t1[0].node, NodeAt(mesh(0), 1));
    EXPECT_EQ(t1[0].node->m_nFeatureIndex, 0);
    EXPECT_TRUE(app_->m_view1.m_markerUsed[0]);

    app_->Execute(ID_EDIT_UNDO);  // the pick
    EXPECT_TRUE(t1[3].IsEmpty());
    EXPECT_EQ(picked->m_nFeatureIndex, -1);
    EXPECT_EQ(picked->m_bIncluded, 0);
    EXPECT_FALSE(app_->m_view1.m_markerUsed[3]);

    app_->Execute(ID_EDIT_UNDO);  // the file: the table and the state as before it
    for (int k = 0; k < kFeatureSlotNum; ++k) EXPECT_TRUE(t1[k].IsEmpty()) << k;
    EXPECT_EQ(frame().m_featurePointState, 0);
    app_->Execute(ID_EDIT_UNDO);
    EXPECT_EQ(host_.m_statusPanes[0], "Nothing to undo");

    app_->Execute(ID_EDIT_REDO);  // the file again, edge and face points included
    EXPECT_EQ(frame().m_featurePointState, 1);
    ASSERT_EQ(t1[1].type, 1);
    EXPECT_DOUBLE_EQ(t1[1].edgeNode->m_t, 0.25);
    ASSERT_EQ(t1[2].type, 2);
    EXPECT_DOUBLE_EQ(t1[2].faceNode->m_bary[2], 0.5);
    EXPECT_TRUE(app_->m_view1.m_markerUsed[2]);
    app_->Execute(ID_EDIT_REDO);  // the pick
    EXPECT_EQ(t1[3].node, picked);
    EXPECT_EQ(picked->m_nFeatureIndex, 3);
    // A new edit drops what could be redone.
    frame().DeleteFeaturePoint(2, 0);
    app_->Execute(ID_EDIT_REDO);
    EXPECT_EQ(host_.m_statusPanes[0], "Nothing to redo");
}

TEST_F(DesktopFeedbackTest, FiftyPicksUndoOneByOne) {
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    auto* tool = dynamic_cast<SelectNodeTool*>(app_->m_view2.m_pMouseTool.get());
    constexpr int kPicks = 60;
    for (int i = 0; i < kPicks; ++i) tool->SelectNode(NodeAt(mesh(1), i % 6));
    EXPECT_EQ(frame().FeaturePointCount(1), kPicks);
    for (int i = 0; i < 50; ++i) {
        app_->Execute(ID_EDIT_UNDO);
        EXPECT_TRUE(frame().m_featurePoints[1][kPicks - 1 - i].IsEmpty()) << i;
    }
    EXPECT_EQ(frame().FeaturePointCount(1), kPicks - 50);
    for (int i = 0; i < 50; ++i) app_->Execute(ID_EDIT_REDO);
    EXPECT_EQ(frame().FeaturePointCount(1), kPicks);
}

// Past a Clear or a model import the history is gone, and the status line says so.
TEST_F(DesktopFeedbackTest, ClearAndImportsAreBarriers) {
    const struct {
        const char* name;
        std::function<void()> barrier;
        const char* says;
    } cases[] = {
        {"clear", [this] { app_->Execute(ID_CROSSPARAM_CLEAR); }, "by Clear"},
        {"obj import", [this] { frame().LoadModel(WriteModel("b.obj", shapes::MakeOctahedron)); },
         "b.obj loaded as model 2;"},
        {"replacing import",
         [this] {
             host_.QueueAnswer(WriteText("p.pwn", kPointsPwn));
             app_->Execute(ID_IMPORT_PWN);
         },
         "by the model import"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
        frame().LoadFeaturePoints(WriteText("a.fpt", "n 1\n"));
        c.barrier();
        EXPECT_TRUE(Contains(host_.m_statusPanes[0], c.says)) << host_.m_statusPanes[0];
        EXPECT_TRUE(Contains(host_.m_statusPanes[0], "history cleared")) << host_.m_statusPanes[0];
        app_->Execute(ID_EDIT_UNDO);
        EXPECT_EQ(host_.m_statusPanes[0], "Nothing to undo");
    }
}

TEST_F(DesktopFeedbackTest, EscapeLeavesTheSelectionToolsForOrbitAndPan) {
    LoadTwoModels();
    ASSERT_TRUE(app_->Execute(ID_SELECT_NODE));
    MouseEvent escape;
    escape.key = KEY_ESCAPE;
    app_->m_view2.DispatchMouseEvent(3, escape);
    for (CZolcoreView* v : {&app_->m_view1, &app_->m_view2}) {
        auto* camera = dynamic_cast<CameraTool*>(v->m_pMouseTool.get());
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->m_mode, CameraTool::ORBIT_PAN);
        for (GLEntity* e : v->m_displayList) EXPECT_NE(e->m_nPickKind, 100);  // the vertex dots went
    }
    EXPECT_EQ(host_.m_statusPanes[0], "Orbit and Pan");
    // The zoom window tool is left the same way.
    app_->Execute(ID_VIEW_ZOOM_WINDOW, 0);
    app_->m_view1.DispatchMouseEvent(3, escape);
    EXPECT_EQ(dynamic_cast<CameraTool*>(app_->m_view1.m_pMouseTool.get())->m_mode, CameraTool::ORBIT_PAN);
}

TEST_F(DesktopFeedbackTest, NextAndPreviousViewSwitchTheActiveView) {
    EXPECT_EQ(frame().m_nActiveView, 0);
    app_->Execute(ID_NEXT_PANE);
    EXPECT_EQ(frame().m_nActiveView, 1);
    EXPECT_EQ(host_.m_activePane, 1);
    EXPECT_EQ(host_.m_statusPanes[0], "The view of model 2 is active");
    app_->Execute(ID_PREV_PANE);
    EXPECT_EQ(frame().m_nActiveView, 0);
}

TEST(SimilarityFit, RecoversATransformAndInterpolatesIt) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1, 1);
    Similarity truth;
    const double angle = 2.6, axis[3] = {0.48, 0.6, 0.64};  // a unit axis; 149 degrees
    truth.q[0] = std::cos(angle / 2);
    for (int i = 0; i < 3; ++i) truth.q[i + 1] = axis[i] * std::sin(angle / 2);
    truth.scale = 2.5;
    truth.from = {0.1, -0.2, 0.3};
    truth.to = {5, 1, -2};
    std::vector<Point3> from, to;
    for (int i = 0; i < 20; ++i) {
        from.push_back({u(random), u(random), u(random)});
        to.push_back(truth.Apply(from.back()));
    }
    Similarity fit;
    ASSERT_TRUE(FitSimilarity(from, to, fit));
    EXPECT_NEAR(fit.scale, 2.5, 1e-9);
    const Similarity none = fit.Partial(0), whole = fit.Partial(1), half = fit.Partial(0.5);
    for (std::size_t i = 0; i < from.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(fit.Apply(from[i])[c], to[i][c], 1e-9);
            EXPECT_NEAR(whole.Apply(from[i])[c], to[i][c], 1e-9);
            EXPECT_NEAR(none.Apply(from[i])[c], from[i][c], 1e-12);
        }
    // Half way: half the angle, the geometric mean of the scales, so distances never shrink
    // below the smaller end's.
    EXPECT_NEAR(std::acos(half.q[0]) * 2, angle / 2, 1e-9);
    EXPECT_NEAR(half.scale, std::sqrt(2.5), 1e-12);
    EXPECT_FALSE(FitSimilarity({from[0], from[1]}, {to[0], to[1]}, fit));
    EXPECT_FALSE(FitSimilarity({from[0], from[0], from[0]}, {to[0], to[1], to[2]}, fit));
}

double Volume(const KMeshPatch& mesh) {
    double v = 0;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        const double* a = f->GetNode(1)->m_coord;
        const double* b = f->GetNode(2)->m_coord;
        const double* c = f->GetNode(3)->m_coord;
        v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
              a[2] * (b[0] * c[1] - b[1] * c[0])) /
             6.0;
    }
    return std::fabs(v);
}

// The sample cow faces the other way from the bull: blended in place the half-way shape is a
// sliver; aligned by the feature points it keeps the bulk of both animals.
TEST_F(DesktopFeedbackTest, AlignedMorphKeepsTheVolumeOfTheSamplePair) {
    const std::filesystem::path d = std::filesystem::path(KELVARINO_SAMPLES_DIR) / "a_cow_bull";
    if (!std::filesystem::exists(d / "model1.obj")) GTEST_SKIP() << "no sample pairs";
    app_->DropFiles({(d / "model1.obj").string(), (d / "model2.obj").string(), (d / "model1.fpt").string(),
                     (d / "model2.fpt").string()});
    frame().RunMethod("original");
    // The two files were edits that the run put out of reach.
    EXPECT_EQ(host_.m_statusPanes[0], "Undo history cleared by the method run");
    ASSERT_TRUE(HasModel1Mapping(frame()));
    Similarity alignment;
    ASSERT_TRUE(FeaturePointAlignment(frame(), alignment));

    ASSERT_TRUE(frame().m_bAlignMorph);  // on by default
    ASSERT_TRUE(BlendModel(frame(), 0.0));
    const double model1 = Volume(mesh(0));
    const double aligned2 = Volume(mesh(1)) * std::pow(alignment.scale, 3);
    ASSERT_TRUE(BlendModel(frame(), 0.5));
    const double half = Volume(mesh(0));
    const double mean = (model1 + aligned2) / 2;
    EXPECT_NEAR(half, mean, 0.2 * mean) << "model 1 " << model1 << ", aligned model 2 " << aligned2;

    // At t = 1 the feature points of model 1 sit on model 2's, brought into model 1's frame.
    ASSERT_TRUE(BlendModel(frame(), 1.0));
    for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList)) {
        if (n->m_nFeatureIndex < 0) continue;
        Point3 p2;
        ASSERT_TRUE(frame().m_featurePoints[1][n->m_nFeatureIndex].GetPosition(p2[0], p2[1], p2[2]));
        const Point3 want = alignment.Apply(p2);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(n->m_coord[c], want[c], 1e-6 * (1 + std::fabs(want[c])));
    }
    // The specified blend is one switch away, and the final result stays in model 2's frame.
    app_->Execute(ID_CROSSPARAM_ALIGN);
    EXPECT_FALSE(frame().m_bAlignMorph);
    for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList))
        for (int c = 0; c < 3; ++c) ASSERT_EQ(n->m_coord[c], n->m_mappedCoord[c]);
    ASSERT_TRUE(BlendModel(frame(), 0.5));
    std::printf("volumes: model 1 %g, aligned model 2 %g, aligned half way %g, unaligned half way %g\n", model1,
                aligned2, half, Volume(mesh(0)));
    app_->Execute(ID_CROSSPARAM_ALIGN);
    host_.QueueAnswer(Path("final.obj"));
    app_->Execute(ID_EXPORT_FINAL_RESULT);
    EXPECT_EQ(host_.m_statusPanes[0], "Final result written to " + Path("final.obj"));
    KMeshPatch written;
    ASSERT_TRUE(written.InputOBJFile(Path("final.obj").c_str()));
    auto result = BuildFinalResultMesh(frame());
    ASSERT_TRUE(result);
    ZolPosition pos = result->m_nodeList.GetHeadPosition();
    for (KMeshNode* n : Items<KMeshNode>(written.m_nodeList)) {
        auto* r = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(n->m_coord[c], r->m_mappedCoord[c], 1e-5);
    }
}

}  // namespace
