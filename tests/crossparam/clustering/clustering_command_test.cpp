// "Custering method" as the user reaches it (through the command table, after the two models and
// the two feature point files, with a feature point on an edge and one inside a face), Clear, and
// the command-line run of the method.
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
#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "support/base_domain_check.h"
#include "support/mesh_check.h"
#include "support/sample_runs.h"
#include "support/method_fixtures.h"

namespace fs = std::filesystem;

namespace {

using method_fixtures::CornerLines;
using method_fixtures::StretchedIcosphere;

using sample_runs::CliPath;

// Fixture that gives typed access to the frame's clustering method. The dynamic_cast yields null
// when no method has been created or the object is of another type.
class ClusteringCommandTest : public AppTest {
protected:
    ClusteringCrossParameterization* Method() {
        return dynamic_cast<ClusteringCrossParameterization*>(frame().m_pClusteringMethod.get());
    }
};

TEST_F(ClusteringCommandTest, TurnsEdgeAndFacePointsIntoVerticesAndBuildsOneDomain) {
    // Model 1 is a level-2 icosphere and model 2 a stretched one, so the two models share the same
    // connectivity but differ in shape.
    frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); }));
    frame().LoadModel(WriteModel("m2.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 2); }));
    ASSERT_EQ(doc().GetBodyCount(), 2);
    // An edge and a face away from the corners (their nodes all come after the first twelve).
    const std::string extra = "e 200 0.5\nf 250 0.2 0.3 0.5\n";
    // Both files get the corner lines plus one edge point and one face point, which land in slots
    // 12 and 13.
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines(extra)));
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines(extra)));
    // Node counts before the run, used to show that the edge and face points became new vertices.
    const int nodes[2] = {mesh(0).GetNodeCount(), mesh(1).GetNodeCount()};

    // The method's output is captured so that it can be printed with any failed expectation.
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_CLUSTERING);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(Method(), nullptr);
    EXPECT_EQ(Method()->LastReport().status, RunReport::Status::Completed) << out;
    EXPECT_EQ(Method()->LastReport().errorLines, 0) << out;
    // Each problem string that the base-domain check returns becomes a separate test failure.
    for (const std::string& p : base_domain_check::CheckMethod(*Method())) ADD_FAILURE() << p;
    EXPECT_EQ(app_->m_view1.m_bShowBaseDomain, 1);
    EXPECT_THAT(host_.m_messages,
                ::testing::Contains(::testing::StartsWith("End of Clustering Cross-Parameterization: ")));
    // After the run, slots 12 and 13 must be vertex points (type 0) whose index lies beyond the
    // pre-run node count, and the method's own table must point at those same nodes.
    for (int m = 0; m < 2; ++m) {
        for (int slot : {12, 13}) {
            const FeaturePoint& fp = frame().m_featurePoints[m][slot];
            ASSERT_EQ(fp.type, 0);
            EXPECT_GT(fp.node->m_nIndex, nodes[m]);
            EXPECT_EQ(Method()->m_fpNodes[m][slot], fp.node);
        }
        // Splitting edges and faces to insert the new vertices must leave each mesh valid.
        EXPECT_TRUE(ValidateMesh(mesh(m)));
    }

    // Clear empties what the views draw; the command then runs again on the same object.
    ClusteringCrossParameterization* first = Method();
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_CLEAR);
    testing::internal::GetCapturedStdout();
    // After Clear, every one of the kPairNum path slots of both entities must be null.
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) EXPECT_EQ(doc().m_entityList[m]->m_pathSlots[k], nullptr);
    testing::internal::CaptureStdout();
    app_->Execute(ID_CROSSPARAM_CLUSTERING);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Method(), first);
    EXPECT_EQ(Method()->LastReport().status, RunReport::Status::Completed);
    for (const std::string& p : base_domain_check::CheckMethod(*Method())) ADD_FAILURE() << p;
}

// The paths of "Original" on the same models do not hem the clustering run in.
TEST_F(ClusteringCommandTest, RunsOnModelsTheDirectMethodWorkedOn) {
    frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); }));
    frame().LoadModel(WriteModel("m2.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 2); }));
    frame().LoadFeaturePoints(WriteText("m1.fpt", CornerLines()));
    frame().LoadFeaturePoints(WriteText("m2.fpt", CornerLines()));
    testing::internal::CaptureStdout();
    // Running Original first leaves its paths on the models; the clustering run must still
    // complete and pass the base-domain check.
    app_->Execute(ID_CROSSPARAM_ORIGINAL);
    app_->Execute(ID_CROSSPARAM_CLUSTERING);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(Method(), nullptr);
    EXPECT_EQ(Method()->LastReport().status, RunReport::Status::Completed) << out;
    for (const std::string& p : base_domain_check::CheckMethod(*Method())) ADD_FAILURE() << p;
}

TEST_F(ClusteringCommandTest, CommandLineRunWritesOneLinePerPath) {
    const fs::path cli = CliPath();
    // The test is skipped, not failed, when the command-line binary is missing.
    if (!fs::exists(cli)) GTEST_SKIP() << "kelvarino-cli not built next to the tests";
    const std::string m1 = WriteModel("a.obj", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2); });
    const std::string m2 = WriteModel("b.obj", [](KMeshPatch& p) { StretchedIcosphere(p, 2); });
    const std::string f1 = WriteText("a.fpt", CornerLines());
    // In fewer.fpt slot 3 is NULL while a.fpt sets it, so the run must exit with code 1 and name
    // slot 3.
    const std::string fewer = WriteText("fewer.fpt", "n 1\nn 2\nNULL\n" + CornerLines().substr(12));
    struct Case {
        const char* name;
        std::string args;
        int code;
        const char* says;
    };
    const std::string pair = "--method clustering " + m1 + " " + m2 + " ";
    const Case cases[] = {
        {"a good pair", pair + f1 + " " + f1 + " --base-domain " + Path("bd.txt"), 0,
         "End of Clustering Cross-Parameterization: "},
        {"slots differ", pair + f1 + " " + fewer, 1, "slot 3 is set in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Path("log.txt");
        // Both stdout and stderr go to the log, so the expected text is found whichever stream it
        // is written to.
        const int status = std::system((cli.string() + " run " + c.args + " > " + log + " 2>&1").c_str());
        // A run killed by a signal has no exit code, so normal exit is asserted before the code is
        // compared.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_THAT(text, ::testing::HasSubstr(c.says));
    }
    // Only the good pair writes bd.txt. Each line holds the model number (1 or 2), the slots i and
    // j, and then the path's nodes, which must start at i and end at j.
    std::ifstream bd(Path("bd.txt"));
    int lines[2] = {0, 0};
    for (std::string line; std::getline(bd, line);) {
        std::istringstream fields(line);
        int model = 0, i = 0, j = 0, first = 0, last = 0;
        fields >> model >> i >> j >> first;
        for (int v; fields >> v;) last = v;
        ASSERT_TRUE(model == 1 || model == 2) << line;
        ++lines[model - 1];
        EXPECT_EQ(first, i);  // slot k sits on node k + 1
        EXPECT_EQ(last, j);
    }
    // 30 paths of the triangulation less the diagonals merged away, alike on both models.
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_GE(lines[0], 15);
    EXPECT_LE(lines[0], 30);
}

}  // namespace
