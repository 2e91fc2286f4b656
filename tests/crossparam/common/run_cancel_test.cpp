// Both methods report their stages to a progress sink and stop when it answers "cancel": a run
// cancelled at any stage ends cleared (as after Clear), says so, and the next run completes with
// the base domain of a run never cancelled. Reporting itself changes no result.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crossparam/method.h"
#include "kernel/console.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "support/method_fixtures.h"
#include "support/shapes.h"

namespace {

// Records the stages in the order first seen; answers "cancel" at the first report of one.
class ScriptedSink : public ProgressSink {
public:
    explicit ScriptedSink(std::string cancelAt = {}) : m_cancelAt(std::move(cancelAt)) {}
    bool Progress(const char* stage, double fraction) override {
        ++reports;
        if (stages.empty() || stages.back() != stage) {
            bool seen = false;
            for (const std::string& s : stages) seen = seen || s == stage;
            if (!seen) stages.push_back(stage);
        }
        EXPECT_LE(fraction, 1.0) << stage;
        if (stage == m_cancelAt) ++cancels;
        return stage != m_cancelAt;
    }
    std::vector<std::string> stages;
    int reports = 0;
    int cancels = 0;

private:
    std::string m_cancelAt;
};

// Two spheres of different shape with the icosahedron's twelve corners as feature points 1-12.
struct Pair {
    KBody bodies[2];
    KBody* pointers[2] = {&bodies[0], &bodies[1]};
    method_fixtures::CountingView views[2];
    int buffers[2][kFeatureSlotNum];
    std::unique_ptr<CrossParameterizationMethod> method;

    explicit Pair(const std::string& name) {
        shapes::MakeIcosphere(*bodies[0].m_pPatch, 2);
        method_fixtures::StretchedIcosphere(*bodies[1].m_pPatch, 2);
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < kFeatureSlotNum; ++j) buffers[m][j] = j < 12 ? j + 1 : -1;
        method = CreateMethod(name, bodies[0].m_pPatch, bodies[1].m_pPatch, &views[0], &views[1], pointers);
        // Refinement is a stage too; keep it, so that its reports are cancelled as well.
    }
    std::string Run(ProgressSink* sink) {
        method->SetProgressSink(sink);
        testing::internal::CaptureStdout();
        method->Run(buffers);
        method->SetProgressSink(nullptr);
        return testing::internal::GetCapturedStdout();
    }
    std::set<int> Pairs(int m) const {
        std::set<int> pairs;
        for (int k = 0; k < kPairNum; ++k)
            if (bodies[m].m_pathSlots[k] && bodies[m].m_pathSlots[k]->HasPath()) pairs.insert(k);
        return pairs;
    }
    std::vector<double> Images() const {
        std::vector<double> xyz;
        for (KMeshNode* n : Items<KMeshNode>(bodies[0].m_pPatch->m_nodeList))
            xyz.insert(xyz.end(), n->m_mappedCoord, n->m_mappedCoord + 3);
        return xyz;
    }
};

class RunCancelTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        SetUserNotifyHandler([this](const std::string& text) { boxes_.push_back(text); });
    }
    void TearDown() override { SetUserNotifyHandler(nullptr); }
    std::vector<std::string> boxes_;
};

TEST_P(RunCancelTest, ReportingChangesNothing) {
    Pair quiet(GetParam()), watched(GetParam());
    quiet.Run(nullptr);
    ScriptedSink sink;
    watched.Run(&sink);
    ASSERT_EQ(quiet.method->LastReport().status, RunReport::Status::Completed);
    ASSERT_EQ(watched.method->LastReport().status, RunReport::Status::Completed);
    // From the first stage to the last, the refinement after the mapping included.
    ASSERT_GE(sink.stages.size(), 4u);
    EXPECT_EQ(sink.stages.front(), std::string(GetParam()) == "original" ? "Matching paths" : "Segmentation");
    EXPECT_EQ(sink.stages.back(), "Refining the map");
    EXPECT_EQ(watched.Pairs(0), quiet.Pairs(0));
    EXPECT_EQ(watched.Images(), quiet.Images());
    EXPECT_EQ(watched.bodies[0].m_pPatch->GetNodeCount(), quiet.bodies[0].m_pPatch->GetNodeCount());
    // Outside a run nobody listens.
    EXPECT_TRUE(ReportProgress("nothing runs"));
    EXPECT_FALSE(ProgressCancelled());
}

TEST_P(RunCancelTest, CancelAtEveryStageLeavesTheModelsClearedAndTheNextRunCompletes) {
    ScriptedSink all;
    std::set<int> reference;
    {
        Pair pair(GetParam());
        pair.Run(&all);
        ASSERT_EQ(pair.method->LastReport().status, RunReport::Status::Completed);
        reference = pair.Pairs(0);
    }
    for (const std::string& stage : all.stages) {
        SCOPED_TRACE(stage);
        Pair pair(GetParam());
        ScriptedSink sink(stage);
        boxes_.clear();
        const std::string out = pair.Run(&sink);
        EXPECT_EQ(sink.cancels, 1) << "asked again after the cancel";
        const RunReport& r = pair.method->LastReport();
        EXPECT_EQ(r.status, RunReport::Status::Cancelled);
        EXPECT_EQ(r.failure, "cancelled");
        EXPECT_FALSE(r.mapped);
        EXPECT_FALSE(pair.method->HasMapping());
        EXPECT_NE(out.find("\ncancelled\n"), std::string::npos)
            << out.substr(out.size() > 300 ? out.size() - 300 : 0);
        EXPECT_TRUE(boxes_.empty()) << boxes_.front();
        // As after Clear: no path published, nothing marked but the feature points.
        for (int m = 0; m < 2; ++m) {
            EXPECT_TRUE(pair.Pairs(m).empty());
            for (KMeshNode* n : Items<KMeshNode>(pair.bodies[m].m_pPatch->m_nodeList)) {
                if (n->m_nFeatureIndex == -1) {
                    EXPECT_EQ(n->m_bIncluded, 0);
                }
                EXPECT_EQ(n->m_intList.count, 0);
            }
            for (KMeshEdge* e : Items<KMeshEdge>(pair.bodies[m].m_pPatch->m_edgeList))
                EXPECT_EQ(e->m_bIncluded, 0);
            for (KMeshFace* f : Items<KMeshFace>(pair.bodies[m].m_pPatch->m_faceList))
                EXPECT_EQ(f->m_nRegion, -1);
        }
        // The next run, never cancelled, builds the domain an uncancelled run builds.
        pair.Run(nullptr);
        EXPECT_EQ(pair.method->LastReport().status, RunReport::Status::Completed)
            << pair.method->LastReport().failure;
        EXPECT_TRUE(pair.method->HasMapping());
        EXPECT_EQ(pair.Pairs(0), reference);
        EXPECT_EQ(pair.Pairs(1), reference);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, RunCancelTest, ::testing::Values("original", "clustering"));

// The reports reach the innermost scope's sink only, at most every few tens of milliseconds
// for one stage, and at once for a new stage.
TEST(ProgressScope, ThrottlesAndNests) {
    ScriptedSink outer, inner("stop");
    ProgressScope a(&outer);
    for (int i = 0; i < 100000; ++i) ReportProgress("loop", i / 100000.0);
    EXPECT_LT(outer.reports, 1000);
    EXPECT_GE(outer.reports, 1);
    {
        ProgressScope b(&inner);
        EXPECT_TRUE(ReportProgress("go"));
        EXPECT_FALSE(ReportProgress("stop"));
        EXPECT_FALSE(ReportProgress("go"));  // for good
        EXPECT_TRUE(ProgressCancelled());
        EXPECT_TRUE(b.Cancelled());
    }
    EXPECT_FALSE(ProgressCancelled());
    EXPECT_TRUE(ReportProgress("after"));
    EXPECT_EQ(outer.stages.back(), "after");
    EXPECT_EQ(inner.stages, (std::vector<std::string>{"go", "stop"}));
}

}  // namespace
