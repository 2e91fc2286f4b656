// "Original" as the user reaches it (through the command table, after the two models and the two
// feature point files), and the command-line run that does the same, with the inputs it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_fixture.h"
#include "app/command_ids.h"
#include "app/feature_point_check_command.h"
#include "crossparam/direct/direct_cross_parameterization.h"
#include "mesh/mesh_validity.h"
#include "support/base_domain_check.h"
#include "support/mesh_check.h"
#include "support/sample_runs.h"
#include "support/method_fixtures.h"

namespace fs = std::filesystem;

namespace {

using method_fixtures::CornerLines;
using method_fixtures::StretchedIcosphere;

using sample_runs::CliPath;

// Fixture for the Original command driven through the app: LoadSpheres gives it a matching pair of
// closed models, and Method exposes the direct method the frame holds after a run.
class OriginalCommandTest : public AppTest {
protected:
    // Loads a level-2 icosphere as model 1 and the stretched one as model 2, in that order. The
    // ASSERT inside this void helper returns only from the helper, so a caller goes on even if
    // fewer than two bodies were loaded.
    void LoadSpheres() {
        frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); }));
        frame().LoadModel(WriteModel("m2.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 2); }));
        ASSERT_EQ(doc().GetBodyCount(), 2);
    }
    // Null both before any run creates a method and when the frame holds a method of another type,
    // since dynamic_cast yields nullptr then.
    DirectCrossParameterization* Method() {
        return dynamic_cast<DirectCrossParameterization*>(frame().m_pDirectMethod.get());
    }
};

TEST_F(OriginalCommandTest, RunsOnceBothTablesAreReadyAndTurnsEdgeAndFacePointsIntoVertices) {
    LoadSpheres();
    // An edge and a face well away from the corners and from each other, alike on both models.
    KMeshEdge* edgeS = nullptr;
    // Both ends above index 12 keep the edge off the corner vertices, which the corner lines place
    // on nodes 1 to 12; the edge index above 100 moves it further from the start of the list.
    for (KMeshEdge* e : Items<KMeshEdge>(mesh(0).m_edgeList))
        if (e->m_pStartNode->m_nIndex > 12 && e->m_pEndNode->m_nIndex > 12 && e->m_nIndex > 100) {
            edgeS = e;
            break;
        }
    ASSERT_NE(edgeS, nullptr);
    const int edge = edgeS->m_nIndex;
    int face = 0;
    // A face qualifies only if none of its three nodes is a corner or lies on either face beside
    // the chosen edge, so inserting the two points cannot disturb each other.
    for (KMeshFace* f : Items<KMeshFace>(mesh(0).m_faceList)) {
        bool far = true;
        for (int i = 1; i <= 3 && far; ++i) {
            const KMeshNode* n = f->GetNode(i);
            far = n->m_nIndex > 12 && !edgeS->m_pLeftFace->HasNode(n) && !edgeS->m_pRightFace->HasNode(n);
        }
        if (far) {
            face = f->m_nIndex;
            break;
        }
    }
    // Zero means no edge or face qualified, since the loops leave the values at 0.
    ASSERT_GT(edge, 0);
    ASSERT_GT(face, 0);
    // After the corner lines these become feature points 13 and 14 (slots 12 and 13): one at the
    // middle of the edge, one inside the face with weights 0.2, 0.3 and 0.5.
    const std::string extra =
        "e " + std::to_string(edge) + " 0.5\nf " + std::to_string(face) + " 0.2 0.3 0.5\n";
    // Node counts before the run, so vertices inserted for the edge and face points can be told
    // apart by an index above them.
    const int nodes[2] = {mesh(0).GetNodeCount(), mesh(1).GetNodeCount()};

    // With only model 1's file loaded, the command does nothing: no output and no method object.
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines(extra)));
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(frame().m_pDirectMethod, nullptr);

    // Loading the second file moves the feature point state to 2, which the command needs before
    // it runs.
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines(extra)));
    ASSERT_EQ(frame().m_featurePointState, 2);
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(Method(), nullptr);
    EXPECT_EQ(Method()->LastRunStatus(), DirectCrossParameterization::RunStatus::Completed) << out;
    EXPECT_EQ(Method()->LastRunErrorCount(), 0) << out;
    for (const std::string& p : base_domain_check::CheckMethod(*Method())) ADD_FAILURE() << p;
    EXPECT_EQ(app_->m_view1.m_bShowBaseDomain, 1);
    EXPECT_EQ(app_->m_view2.m_bShowBaseDomain, 1);
    EXPECT_THAT(host_.m_messages,
                ::testing::Contains(::testing::StartsWith("End of Cross-Parameterization: ")));
    // Slots 12 and 13 started as edge and face points; after the run they are type 0 on new
    // vertices, carry their slot as feature index, and match the method's own node table.
    for (int m = 0; m < 2; ++m) {
        for (int slot : {12, 13}) {
            const FeaturePoint& fp = frame().m_featurePoints[m][slot];
            ASSERT_EQ(fp.type, 0);
            EXPECT_GT(fp.node->m_nIndex, nodes[m]);
            EXPECT_EQ(fp.node->m_nFeatureIndex, slot);
            EXPECT_EQ(Method()->m_fpNodes[m][slot], fp.node);
        }
        EXPECT_TRUE(ValidateMesh(mesh(m)));
    }

    // Clear empties what the views draw; Original then runs again from there.
    testing::internal::CaptureStdout();
    // Clear must remove every path slot the bodies published, since those are what the views draw.
    app_->Execute(ID_CROSSPARAM_CLEAR);
    testing::internal::GetCapturedStdout();
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) EXPECT_EQ(doc().m_entityList[m]->m_pathSlots[k], nullptr);
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Method()->LastRunStatus(), DirectCrossParameterization::RunStatus::Completed);
    for (const std::string& p : base_domain_check::CheckMethod(*Method())) ADD_FAILURE() << p;
}

// Two points of one model on one edge: inserting one would destroy the other's edge.
TEST_F(OriginalCommandTest, RefusesTwoPointsOnOneEdge) {
    LoadSpheres();
    // Both extra points sit on edge 150 of each model, so they are slots 12 and 13 and are
    // reported 1-based as 13 and 14.
    const std::string extra = "e 150 0.3\ne 150 0.6\n";
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines(extra)));
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines(extra)));
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    EXPECT_THAT(
        testing::internal::GetCapturedStdout(),
        ::testing::HasSubstr("ERROR: feature points 13 and 14 of model 1 lie on the same edge or face\n"));
    // Refused before any method object is made, and slot 12 keeps type 1, so the edge point was
    // not turned into a vertex.
    EXPECT_EQ(frame().m_pDirectMethod, nullptr);
    EXPECT_EQ(frame().m_featurePoints[0][12].type, 1);
    EXPECT_EQ(host_.m_messages,
              std::vector<std::string>{
                  "The run was refused: feature points 13 and 14 of model 1 lie on the same edge or face."});
}

// A run that cannot go on says why in a box before the closing one, naming the feature points;
// its report is not "completed" and lists the feature points at fault, which a last box names in
// plain words unless the first one did.
TEST_F(OriginalCommandTest, FailuresAreNamedBeforeTheClosingBox) {
    // One failing input per case; says is a substring of the report's failure text, suspects are
    // 1-based feature point numbers.
    struct Case {
        const char* name;
        std::string fpt1, fpt2;
        bool torus;  // model 2 a torus
        RunReport::Status status;
        const char* says;
        std::vector<int> suspects;
    };
    // In the second case "n 5" becomes feature point 13 on vertex 5, which corner point 5 already
    // holds, so both 5 and 13 are suspects; "n 20" on model 2 keeps the slot counts equal.
    const Case cases[] = {
        {"slot on one model only", CornerLines("n 20\n"), CornerLines(), false, RunReport::Status::Refused,
         "The run was refused: feature point 13 is set on model 1 only", {13}},
        {"two slots on one vertex", CornerLines("n 5\n"), CornerLines("n 20\n"), false,
         RunReport::Status::Refused, "feature points 5 and 13 of model 1 are on the same vertex 5", {5, 13}},
        {"different genus", CornerLines(), CornerLines(), true, RunReport::Status::Refused,
         "The models are of different genus: model 1 has genus 0, model 2 genus 1", {}},
        {"two feature points", "n 1\nn 2\n", "n 1\nn 2\n", false, RunReport::Status::Failed,
         "The base domain could not be closed: feature point 1 is joined to feature point 2 only.", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app per case so no models, feature points or markers from the previous case leak
        // in.
        app_.reset();
        host_.m_messages.clear();
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); }));
        if (c.torus)
            frame().LoadModel(WriteModel("m2.obj", [](KMeshPatch& p) { shapes::MakeTorus(p, 12, 8); }));
        else
            frame().LoadModel(WriteModel("m2.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 2); }));
        frame().LoadFeaturePoints(WriteText("m1.fpt", c.fpt1));
        frame().LoadFeaturePoints(WriteText("m2.fpt", c.fpt2));
        testing::internal::CaptureStdout();
        app_->Execute(ID_CROSSPARAM_ORIGINAL);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(Method(), nullptr);
        const RunReport& r = Method()->LastReport();
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.failure, ::testing::HasSubstr(c.says));
        EXPECT_EQ(r.suspects, c.suspects);
        // The plain-words advice is a third box only when it is set and differs from the failure
        // text; otherwise exactly two boxes.
        const bool advice = !r.suspectAdvice.empty() && r.suspectAdvice != r.failure;
        ASSERT_EQ(host_.m_messages.size(), advice ? 3u : 2u);
        EXPECT_EQ(host_.m_messages[0], r.failure);
        EXPECT_THAT(host_.m_messages[1], ::testing::StartsWith("End of Cross-Parameterization: "));
        if (advice) {
            EXPECT_EQ(host_.m_messages[2], r.suspectAdvice);
        }
        // Both views mark them until Clear.
        for (int s : c.suspects)
            EXPECT_TRUE(app_->m_view1.m_markerSuspect[s - 1] && app_->m_view2.m_markerSuspect[s - 1]);
        app_->Execute(ID_CROSSPARAM_CLEAR);
        for (int s : c.suspects)
            EXPECT_FALSE(app_->m_view1.m_markerSuspect[s - 1] || app_->m_view2.m_markerSuspect[s - 1]);
    }
}

// The stages' tolerances follow the models' size: the same pair far smaller or far larger gives
// the same base domain, and the result is written with its digits.
TEST_F(OriginalCommandTest, SameBaseDomainAtAnyScale) {
    // Rebuilds the app at the given scale and runs Original; returns, for each model and pair slot
    // with a path, {model, slot, node indices of the first path}, skipping entries that are not
    // nodes. Equal vectors mean the same network on the same vertices.
    auto baseDomain = [&](double scale) {
        app_.reset();
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        // Wraps a mesh builder so every node is multiplied by scale after it is built; node
        // indices stay those of the unscaled mesh.
        auto scaled = [scale](auto make) {
            return [scale, make](KMeshPatch& p) {
                make(p);
                for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList))
                    n->SetPosition(n->m_coord[0] * scale, n->m_coord[1] * scale, n->m_coord[2] * scale);
            };
        };
        frame().LoadModel(WriteModel("m1.obj", scaled([](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); })));
        frame().LoadModel(WriteModel("m2.obj", scaled([](KMeshPatch& p) { StretchedIcosphere(p, 2); })));
        frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines()));
        frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines()));
        testing::internal::CaptureStdout();
        app_->Execute(ID_CROSSPARAM_ORIGINAL);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Method()->LastReport().status, RunReport::Status::Completed) << scale;
        std::vector<std::vector<int>> paths;
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < kPairNum; ++k)
                if (const PathSlot* slot = doc().m_entityList[m]->m_pathSlots[k]) {
                    paths.push_back({m, k});
                    for (ZolObject* o : slot->m_paths[0])
                        if (o->m_nType == KIND_NODE) paths.back().push_back(static_cast<KMeshNode*>(o)->m_nIndex);
                }
        return paths;
    };
    // An empty result would make the comparisons below pass trivially.
    const auto unit = baseDomain(1.0);
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(baseDomain(1e-6), unit);
    EXPECT_EQ(baseDomain(1e9), unit);
    // Six decimals would write a model of this size as zeros.
    baseDomain(1e-6);
    host_.QueueAnswer(Path("tiny.obj"));
    app_->Execute(ID_EXPORT_FINAL_RESULT);
    KMeshPatch back;
    // The read-back mesh must have positive area and no fault, which fails if coordinates were
    // written too coarsely.
    ASSERT_TRUE(back.InputOBJFile(Path("tiny.obj").c_str()));
    EXPECT_GT(CheckMeshValidity(back).area, 0.0);
    EXPECT_EQ(DescribeModelFault(CheckMeshValidity(back)), "");
}

// Exit codes expected from the command-line run: 0 done, 1 unusable input files, 2 bad arguments,
// 3 a run that refused the pair, 4 an output it could not write.
TEST_F(OriginalCommandTest, CommandLineRunAndTheInputsItRefuses) {
    const fs::path cli = CliPath();
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const std::string m1 = WriteModel("a.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 1); });
    const std::string m2 = WriteModel("b.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 1); });
    const std::string open = WriteModel("open.obj", shapes::MakeTwoTriangleStrip);
    const std::string f1 = WriteText("a.fpt", CornerLines());
    const std::string f2 = WriteText("b.fpt", CornerLines());
    // Keeps slots 1 and 2, leaves slot 3 NULL and appends the corner lines from their thirteenth
    // character on; against the full f1 the tool must name slot 3.
    const std::string fewer = WriteText("fewer.fpt", "n 1\nn 2\nNULL\n" + CornerLines().substr(12));
    // Vertex 999 is past this level-1 mesh, so the file names no vertex there.
    const std::string bad = WriteText("bad.fpt", "n 1\nn 2\nn 999\n");
    // Three points on the open strip, so the refusal can only come from the mesh not being closed.
    const std::string openFpt = WriteText("open.fpt", "n 1\nn 2\nn 3\n");
    const std::string torus = WriteModel("torus.obj", [](KMeshPatch& p) { shapes::MakeTorus(p, 12, 8); });
    // Outputs of earlier work that no refused or failed run may touch.
    const std::string kept = WriteText("kept.obj", "earlier result\n");

    struct Case {
        const char* name;
        std::string args;
        int code;
        const char* says;
    };
    const std::string pair = m1 + " " + m2 + " ";
    const Case cases[] = {
        {"a good pair", "--method original " + pair + f1 + " " + f2 + " --base-domain " + Path("bd.txt"), 0,
         "checked all patch!"},
        {"missing file", "--method original " + pair + f1 + " " + Path("none.fpt"), 1,
         "cannot open the file"},
        {"open mesh", "--method original " + open + " " + m2 + " " + openFpt + " " + f2, 1, "is not closed"},
        {"slots differ", "--method original " + pair + f1 + " " + fewer, 1, "slot 3 is set in"},
        {"no such vertex", "--method original " + pair + f1 + " " + bad, 1, "name no vertex"},
        {"no method", pair + f1 + " " + f2, 2, "--method is required"},
        {"other method", "--method magic " + pair + f1 + " " + f2, 2, "unknown method"},
        {"three files", "--method original " + pair + f1, 2, "got 3 file(s)"},
        {"output names an input", "--method original " + pair + f1 + " " + f2 + " --out " + m2, 2,
         "names the input file"},
        {"output names an input through another spelling",
         "--method original " + pair + f1 + " " + f2 + " --report " + dir_.string() + "/./a.fpt", 2,
         "names the input file"},
        {"two outputs on one file",
         "--method original " + pair + f1 + " " + f2 + " --out " + kept + " --base-domain " + kept, 2,
         "--base-domain and --out name the same file"},
        {"models output over the other outputs",
         "--method original " + pair + f1 + " " + f2 + " --models " + Path("r.obj") + " --out '" + Path("r(2).obj") + "'",
         2, "name the same file"},
        {"unwritable output", "--method original " + pair + f1 + " " + f2 + " --out " + Path("no/such/r.obj"), 4,
         "cannot be written: No such file or directory"},
        {"different genus", "--method original " + m1 + " " + torus + " " + f1 + " " + f2 + " --out " + kept +
         " --base-domain " + Path("kept.txt"), 3, "different genus"},
        {"refined by default", "--method original " + pair + f1 + " " + f2, 0, "Map refinement: "},
        {"refine what", "--method original " + pair + f1 + " " + f2 + " --refine maybe", 2,
         "--refine takes on or off"},
        {"warp start what", "--method original " + pair + f1 + " " + f2 + " --warp-start 1", 2,
         "--warp-start takes on or off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Path("log.txt");
        // Paths are passed unquoted, so they must not hold shell-special characters; stdout and
        // stderr both go to the log.
        const int status = std::system((cli.string() + " run " + c.args + " > " + log + " 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(text, ::testing::HasSubstr(c.says));
    }
    // The refused and failed runs wrote nothing; the good one left no temporary file behind.
    std::ifstream keptIn(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptIn), std::istreambuf_iterator<char>()),
              "earlier result\n");
    EXPECT_FALSE(fs::exists(Path("kept.txt")));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    // One line per path of each model, "model i j v1 ... vn" from feature point to feature point.
    std::ifstream bd(Path("bd.txt"));
    int lines[2] = {0, 0};
    // Each line: model, i, j, then the path's vertices; with slot k on node k + 1, a path from
    // feature point i to j starts at vertex i and ends at vertex j.
    for (std::string line; std::getline(bd, line);) {
        std::istringstream fields(line);
        int model = 0, i = 0, j = 0, first = 0, last = 0;
        fields >> model >> i >> j >> first;
        for (int v; fields >> v;) last = v;
        ASSERT_TRUE(model == 1 || model == 2) << line;
        ++lines[model - 1];
        EXPECT_LT(i, j);
        EXPECT_EQ(first, i);  // slot k sits on node k + 1
        EXPECT_EQ(last, j);
    }
    // Twelve corners on a sphere give 3 * 12 - 6 = 30 sides per model.
    EXPECT_EQ(lines[0], 30);
    EXPECT_EQ(lines[1], 30);
}

}  // namespace

// View > Map distortion after a run that mapped: every face of both models gets a colour, both
// views a legend from 1 up, the console the percentiles; a second toggle restores the patch
// colours. Before any mapping it changes nothing. A sound run on this pair warns of nothing.
TEST_F(OriginalCommandTest, MapDistortionColoursBothModelsAndToggles) {
    // Loads models and both feature point files but runs nothing yet, so the first toggle has no
    // mapping to colour.
    LoadSpheres();
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines()));
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines()));
    app_->Execute(ID_VIEW_MAP_DISTORTION);
    EXPECT_FALSE(frame().m_bMapDistortion);
    EXPECT_TRUE(doc().FirstBody()->m_faceColors.empty());

    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    testing::internal::GetCapturedStdout();
    // Distortion needs a mapping; a sound run here leaves the diagnosis with no warning and no
    // suspects.
    ASSERT_TRUE(Method()->HasMapping());
    EXPECT_FALSE(frame().m_diagnosis.warning);
    EXPECT_TRUE(frame().m_diagnosis.suspects.empty());

    testing::internal::CaptureStdout();
    app_->Execute(ID_VIEW_MAP_DISTORTION);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                ::testing::MatchesRegex("Map distortion: L2 stretch p50 [0-9.]+, p90 [0-9.]+, p99 [0-9.]+, max "
                                        "[0-9.]+; [0-9]+ folded faces?\n"));
    EXPECT_TRUE(frame().m_bMapDistortion);
    for (int m = 0; m < 2; ++m) {
        // Three colour entries per face, for every face of each model; the stretched model 2
        // pushes the legend top to at least 1.25.
        EXPECT_EQ(doc().m_entityList[m]->m_faceColors.size(), 3u * mesh(m).GetFaceCount());
        const CZolcoreView& view = frame().View(m);
        EXPECT_EQ(view.m_legend.title, "L2 stretch");
        EXPECT_EQ(view.m_legend.lowest, 1.0);
        EXPECT_GE(view.m_legend.highest, 1.25);
    }
    // The second toggle turns it off, clears the colours and the legend title.
    app_->Execute(ID_VIEW_MAP_DISTORTION);
    EXPECT_FALSE(frame().m_bMapDistortion);
    for (int m = 0; m < 2; ++m) {
        EXPECT_TRUE(doc().m_entityList[m]->m_faceColors.empty());
        EXPECT_TRUE(frame().View(m).m_legend.title.empty());
    }
}

// Check feature points builds the base domain on copies: the models and the method objects stay
// as they were; a slot set on one model only is named and marked.
TEST_F(OriginalCommandTest, CheckFeaturePointsLeavesTheModelsAlone) {
    LoadSpheres();
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines()));
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines()));
    const int nodes[2] = {mesh(0).GetNodeCount(), mesh(1).GetNodeCount()};
    testing::internal::CaptureStdout();
    // The check runs both methods on copies, so node counts stay, no direct method appears on the
    // frame, and the last box says it would complete.
    FeaturePointCheck check = CheckFeaturePoints(frame(), {"original", "clustering"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(check.WouldComplete()) << out;
    ASSERT_EQ(check.baseDomains.size(), 2u);
    EXPECT_THAT(out, ::testing::HasSubstr("Check feature points: a run would complete\n"));
    EXPECT_EQ(mesh(0).GetNodeCount(), nodes[0]);
    EXPECT_EQ(mesh(1).GetNodeCount(), nodes[1]);
    EXPECT_EQ(frame().m_pDirectMethod, nullptr);
    EXPECT_EQ(host_.m_messages.back(), "Check feature points: a run would complete.");

    // After this, feature point 7 stays set on model 1 only, so the check builds no base domain
    // and names 7 alone.
    frame().DeleteFeaturePoint(7, 1);
    testing::internal::CaptureStdout();
    check = CheckFeaturePoints(frame(), {"original"});
    out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(check.WouldComplete());
    EXPECT_TRUE(check.baseDomains.empty());
    EXPECT_EQ(check.suspects, std::vector<int>{7});
    EXPECT_THAT(out, ::testing::HasSubstr("  problem: Feature point 7 is set on model 1 only.\n"));
    // Marker index 6 is feature point 7, marked in both views.
    EXPECT_TRUE(frame().View(0).m_markerSuspect[6] && frame().View(1).m_markerSuspect[6]);
}
