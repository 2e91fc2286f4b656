// The clustering method on meshes built in code: the whole run on two spheres of different shape,
// two clusters that touch along two stretches (two paths for one pair), empty slots between filled
// ones, runs after a run and after Clear, inputs it must refuse, and the stages on their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/clustering/mcgim_segmentation.h"
#include "crossparam/common/ring_sector.h"
#include "kernel/console.h"
#include "mesh/attributes.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "support/base_domain_check.h"
#include "support/mesh_check.h"
#include "support/shapes.h"
#include "support/method_fixtures.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using method_fixtures::CountingView;
using method_fixtures::StretchAxes;

// 1-based index of the node nearest to direction d.
int Nearest(const KMeshPatch& patch, double x, double y, double z) {
    int best = -1;
    double bestDist = 1e30;
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        const double d = (n->m_coord[0] - x) * (n->m_coord[0] - x) + (n->m_coord[1] - y) * (n->m_coord[1] - y) +
                         (n->m_coord[2] - z) * (n->m_coord[2] - z);
        if (d < bestDist) {
            bestDist = d;
            best = n->m_nIndex;
        }
    }
    return best;
}

int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.compare(at, line.size() + 1, line + "\n") == 0) ++n;
    return n;
}

class ClusteringMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserNotifyHandler([this](const std::string& text) { boxes_.push_back(text); });
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < kFeatureSlotNum; ++j) buffers_[m][j] = -1;
    }
    void TearDown() override {
        method_.reset();
        SetUserNotifyHandler(nullptr);
    }

    // Two icospheres, model 2 jittered and stretched, with the icosahedron's twelve corners (the
    // first twelve nodes) in the given slots.
    void MakeSpheres(const std::vector<int>& slots) {
        shapes::MakeIcosphere(*M(0), 2);
        shapes::MakeIcosphere(*M(1), 2, 0.1);
        StretchAxes(*M(1), 0.6, 0.9, 1.4);
        for (size_t c = 0; c < slots.size(); ++c) buffers_[0][slots[c]] = buffers_[1][slots[c]] = static_cast<int>(c) + 1;
        Create();
    }

    // Feature points at the poles and at the two ends of the x axis, and clusters given by hand:
    // caps around the x ends, the rest split at the equator, so that the clusters of the poles
    // touch at both ends of the y axis.
    void MakeTwoStretchPair() {
        for (int m = 0; m < 2; ++m) {
            shapes::MakeIcosphere(*M(m), 3, m == 0 ? 0.0 : 0.1);
            const int fp[4] = {Nearest(*M(m), 0, 0, 1), Nearest(*M(m), 0, 0, -1), Nearest(*M(m), 1, 0, 0),
                               Nearest(*M(m), -1, 0, 0)};
            for (int j = 0; j < 4; ++j) buffers_[m][j] = fp[j];
        }
        StretchAxes(*M(1), 1.1, 0.9, 1.3);
        Create();
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < 4; ++j) {
                KMeshNode* n = M(m)->GetNodeByIndex(buffers_[m][j]);
                method_->m_fpNodes[m][j] = n;
                n->m_nFeatureIndex = j;
                n->m_bIncluded = 1;
            }
    }

    void SetTwoStretchClusters(int m) {
        for (KMeshFace* f : Items<KMeshFace>(M(m)->m_faceList)) {
            f->ComputeCenter();
            const double* c = f->m_center;
            const double x = c[0] / std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            f->m_nRegion = x > 0.5 ? 3 : (x < -0.5 ? 4 : (c[2] > 0 ? 1 : 2));
        }
    }

    void Create() {
        KBody* pair[2] = {&bodies_[0], &bodies_[1]};
        method_ = std::make_unique<ClusteringCrossParameterization>(M(0), M(1), &views_[0], &views_[1], pair);
    }

    KMeshPatch* M(int m) { return bodies_[m].m_pPatch; }

    std::string Run() {
        testing::internal::CaptureStdout();
        method_->Run(buffers_);
        return testing::internal::GetCapturedStdout();
    }

    void ExpectCompleted(const std::string& out) {
        const RunReport& r = method_->LastReport();
        EXPECT_EQ(r.status, RunReport::Status::Completed) << out;
        EXPECT_EQ(r.errorLines, 0) << out;
        EXPECT_EQ(CountLines(out, "checked all patch!"), 1) << out;
        EXPECT_EQ(CountLines(out, "Transfer base domain to second model"), 1) << out;
        // Whole seconds: a slow machine (or a sanitizer build) may take more than one.
        EXPECT_THAT(out, ::testing::ContainsRegex("End of Clustering Cross-Parameterization: [0-9]+s\n\n\n"));
        for (const std::string& p : base_domain_check::CheckMethod(*method_)) ADD_FAILURE() << p;
        EXPECT_TRUE(ValidateMesh(*M(0)));
        EXPECT_TRUE(ValidateMesh(*M(1)));
    }

    int Pairs(int m) const {
        int n = 0;
        for (int k = 0; k < kPairNum; ++k)
            if (method_->m_pathSlots[m][k]) n += method_->m_pathSlots[m][k]->m_nPathNum;
        return n;
    }

    KBody bodies_[2];
    CountingView views_[2];
    int buffers_[2][kFeatureSlotNum];
    std::unique_ptr<ClusteringCrossParameterization> method_;
    std::vector<std::string> boxes_;
};

TEST_F(ClusteringMethodTest, BuildsTheSameTriangulatedDomainOnBothModels) {
    MakeSpheres({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const std::string out = Run();
    ExpectCompleted(out);
    EXPECT_THAT(out, HasSubstr("Starting the MCGIM mesh segmentation\nThe MCGIM mesh segmentation finished\nSegmention: 0s\n"));
    EXPECT_THAT(out, HasSubstr("number of boundary loops: 1\n"));
    EXPECT_THAT(out, HasSubstr("End of Patch Triangulation\n"));
    EXPECT_THAT(out, HasSubstr("non_blocking required : "));
    // Twelve points on a sphere: 3 * 12 - 6 paths on each model, each published in its body, less
    // the diagonals the optimization merged away (alike on both models).
    const RunReport& r = method_->LastReport();
    EXPECT_EQ(Pairs(0), 30 - r.optimization.merges);
    EXPECT_EQ(Pairs(1), Pairs(0));
    for (int k = 0; k < kPairNum; ++k) {
        const PathSlot* slot = method_->m_pathSlots[0][k];
        if (slot && slot->m_nPathNum) {
            EXPECT_EQ(bodies_[0].m_pathSlots[k], slot);
        }
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_THAT(boxes_[0], ::testing::MatchesRegex("End of Clustering Cross-Parameterization: [0-9]+s\n\n\n"));
    EXPECT_GE(views_[0].refreshed, 1);

    EXPECT_TRUE(r.mapped);
    EXPECT_EQ(r.failure, "completed");
    std::vector<std::string> names;
    for (const auto& s : r.stageSeconds) names.push_back(s.first);
    EXPECT_THAT(names, ::testing::ElementsAre("segmentation", "link", "make_simple", "triangulation", "transfer",
                                              "optimization", "mapping", ::testing::_, ::testing::_));
    EXPECT_EQ(names.back(), "total");

    // Every feature node lists its paths' codes, alike on both models: five paths at each corner
    // of the icosahedron, less those merged away.
    int codes = 0;
    for (int j = 0; j < 12; ++j) {
        EXPECT_EQ(method_->m_fpNodes[0][j]->m_intList.count, method_->m_fpNodes[1][j]->m_intList.count) << j;
        EXPECT_LE(method_->m_fpNodes[0][j]->m_intList.count, 5) << j;
        codes += method_->m_fpNodes[0][j]->m_intList.count;
    }
    EXPECT_EQ(codes, 2 * Pairs(0));
}

TEST_F(ClusteringMethodTest, ClustersTouchingTwiceGetTwoPathsOnBothModels) {
    MakeTwoStretchPair();
    testing::internal::CaptureStdout();
    SetTwoStretchClusters(0);
    EXPECT_TRUE(method_->linkCluster());
    EXPECT_TRUE(method_->MakeSimple());
    EXPECT_TRUE(method_->Patch_Triangulation());
    EXPECT_TRUE(method_->CheckTriangulation());
    SetTwoStretchClusters(1);
    EXPECT_TRUE(method_->TransferBaseDomain());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, Not(HasSubstr("ERROR"))) << out;
    for (const std::string& p : base_domain_check::CheckMethod(*method_)) ADD_FAILURE() << p;
    for (int m = 0; m < 2; ++m) {
        EXPECT_TRUE(ValidateMesh(*M(m)));
        EXPECT_EQ(method_->m_pathSlots[m][PairIndex(0, 1)]->m_nPathNum, 2) << out;
        EXPECT_EQ(Pairs(m), 6) << out;
        // Seen from the lower slot the second path is 1000 + the other slot.
        const std::vector<int> codes = method_->m_fpNodes[m][0]->m_intList.Values();
        EXPECT_THAT(codes, ::testing::UnorderedElementsAre(1, 1001, 2, 3)) << m;
    }
}

TEST_F(ClusteringMethodTest, EmptySlotsBetweenFilledOnesStillWork) {
    MakeSpheres({0, 2, 3, 5, 8, 9, 11, 14, 20, 33, 40, 69});
    const std::string out = Run();
    ExpectCompleted(out);
    EXPECT_EQ(Pairs(0), 30 - method_->LastReport().optimization.merges);
}

TEST_F(ClusteringMethodTest, SecondRunAndRunAfterClearGiveTheSameDomain) {
    MakeSpheres({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    ExpectCompleted(Run());
    const int first = Pairs(0);
    const std::string again = Run();
    ExpectCompleted(again);
    EXPECT_EQ(Pairs(0), first);
    EXPECT_EQ(Pairs(1), first);

    testing::internal::CaptureStdout();
    method_->Clear();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Pairs(0), 0);
    for (int k = 0; k < kPairNum; ++k) EXPECT_EQ(bodies_[0].m_pathSlots[k], nullptr);
    for (KMeshNode* n : Items<KMeshNode>(M(0)->m_nodeList)) {
        EXPECT_EQ(n->m_bIncluded != 0, n->m_nFeatureIndex != -1);
        EXPECT_EQ(n->m_intList.count, 0);
    }
    for (KMeshFace* f : Items<KMeshFace>(M(0)->m_faceList)) EXPECT_EQ(f->m_nRegion, -1);
    EXPECT_EQ(method_->LastReport().status, RunReport::Status::NotRun);
    ExpectCompleted(Run());
}

// Input the method must refuse with a message, before any work and without a crash.
TEST_F(ClusteringMethodTest, RefusesInputItCannotWorkOn) {
    struct Case {
        const char* name;
        void (*prepare)(int buffers[2][kFeatureSlotNum], KMeshPatch* m1, KMeshPatch* m2);
        const char* message;
        const char* failure;
    };
    const Case cases[] = {
        {"slot 6 only on model 1",
         [](int b[2][kFeatureSlotNum], KMeshPatch*, KMeshPatch*) { b[1][5] = -1; },
         "ERROR: Missing feature point 6 in mode 2\n", "feature point 6 is set on model 1 only"},
        {"slot 3 only on model 2",
         [](int b[2][kFeatureSlotNum], KMeshPatch*, KMeshPatch*) { b[0][2] = -1; },
         "ERROR: Missing feature point 3 in mode 1\n", "feature point 3 is set on model 2 only"},
        {"index past the node count",
         [](int b[2][kFeatureSlotNum], KMeshPatch*, KMeshPatch*) { b[0][4] = 100000; },
         "ERROR: feature point 5 of model 1 names no vertex\n", "feature point 5 of model 1 names no vertex"},
        {"two slots on one vertex",
         [](int b[2][kFeatureSlotNum], KMeshPatch*, KMeshPatch*) { b[1][7] = b[1][1]; },
         "ERROR: feature points 2 and 8 of model 2 are the same vertex\n",
         "feature points 2 and 8 of model 2 are the same vertex"},
        {"vertex without faces",
         [](int b[2][kFeatureSlotNum], KMeshPatch* m1, KMeshPatch*) {
             m1->AddNode(5, 5, 5);
             b[0][3] = m1->GetNodeCount();
         },
         "ERROR: feature point 4 of model 1 lies on no face\n", "feature point 4 of model 1 lies on no face"},
        {"open mesh",
         [](int b[2][kFeatureSlotNum], KMeshPatch*, KMeshPatch* m2) {
             shapes::MakeTwoTriangleStrip(*m2);
             for (int j = 0; j < kFeatureSlotNum; ++j) b[1][j] = b[0][j] == -1 ? -1 : (j % 4) + 1;
             for (int j = 4; j < kFeatureSlotNum; ++j) b[0][j] = b[1][j] = -1;
         },
         "ERROR: model 2 is not closed: the clustering method needs closed meshes\n", "model 2 is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSpheres({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        boxes_.clear();
        views_[0] = CountingView();
        c.prepare(buffers_, M(0), M(1));
        const std::string out = Run();
        EXPECT_THAT(out, HasSubstr(c.message));
        EXPECT_THAT(out, Not(HasSubstr("Segmention")));
        EXPECT_EQ(method_->LastReport().status, RunReport::Status::Refused);
        EXPECT_EQ(method_->LastReport().failure, c.failure);
        EXPECT_EQ(views_[0].refreshed, 0);
        EXPECT_TRUE(boxes_.empty());
        EXPECT_EQ(Pairs(0), 0);
    }
}

// Two feature points cannot make a triangulation: the run fails at the check and still ends with
// its timing line and message box.
TEST_F(ClusteringMethodTest, StageFailureStillEndsTheRun) {
    MakeSpheres({0, 1});
    const std::string out = Run();
    EXPECT_THAT(out, HasSubstr("ERROR: some v1 and v2 at fp 1\n"));
    EXPECT_THAT(out, HasSubstr("ERROR: Base Domain in model 1 is not completed!\n"));
    EXPECT_THAT(out, Not(HasSubstr("Transfer base domain")));
    EXPECT_THAT(out, ::testing::ContainsRegex("End of Clustering Cross-Parameterization: [0-9]+s\n\n\n"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(method_->LastReport().status, RunReport::Status::Failed);
    EXPECT_EQ(method_->LastReport().failure, "feature point 1 has a single path on model 1");
    EXPECT_GE(views_[0].refreshed, 1);
}

TEST_F(ClusteringMethodTest, MissingSlotPrintsOnlyItsOwnMessage) {
    MakeSpheres({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    buffers_[1][5] = -1;
    EXPECT_EQ(Run(), "ERROR: Missing feature point 6 in mode 2\n");
}

TEST_F(ClusteringMethodTest, FeaturePointsJoinedByAnEdgeAreSplitApart) {
    MakeSpheres({});
    // Nodes 1 and 12 of the icosahedron are joined by an edge.
    KMeshNode* a = M(0)->GetNodeByIndex(1);
    KMeshNode* b = nullptr;
    for (KMeshEdge* e : Items<KMeshEdge>(a->m_edgeList)) b = e->GetOtherNode(a);
    a->m_nFeatureIndex = 0;
    b->m_nFeatureIndex = 1;
    const int nodes = M(0)->GetNodeCount();
    method_->SplitFeatureEdges();
    EXPECT_EQ(FindEdge(a, b), nullptr);
    EXPECT_EQ(M(0)->GetNodeCount(), nodes + 1);
    EXPECT_TRUE(ValidateMesh(*M(0)));
}

// The segmentation numbers clusters by slot and leaves what no seed reaches at 0 and 1e10.
TEST_F(ClusteringMethodTest, SegmentationNumbersClustersBySlot) {
    MakeSpheres({});
    // A second sphere beside the first one in the same mesh: a component without seeds.
    shapes::MakeIcosphere(*M(0), 1);
    const int first = M(0)->GetFaceCount();
    {
        KMeshPatch other;
        shapes::MakeIcosphere(other, 1);
        std::vector<double> pts;
        std::vector<int> corners, counts;
        const int base = M(0)->GetNodeCount();
        std::vector<int> tri;
        for (KMeshFace* f : Items<KMeshFace>(M(0)->m_faceList))
            for (int c = 1; c <= 3; ++c) tri.push_back(f->GetNode(c)->m_nIndex - 1);
        for (KMeshFace* f : Items<KMeshFace>(other.m_faceList))
            for (int c = 1; c <= 3; ++c) tri.push_back(f->GetNode(c)->m_nIndex - 1 + base);
        std::vector<shapes::Vec3> p;
        for (KMeshNode* n : Items<KMeshNode>(M(0)->m_nodeList)) p.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
        for (KMeshNode* n : Items<KMeshNode>(other.m_nodeList))
            p.push_back({n->m_coord[0] + 5, n->m_coord[1], n->m_coord[2]});
        shapes::BuildFromTriangles(*M(0), p, tri);
    }
    method_->m_fpNodes[0][3] = M(0)->GetNodeByIndex(1);
    method_->m_fpNodes[0][7] = M(0)->GetNodeByIndex(4);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(method_->Segmentation(0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Starting the MCGIM mesh segmentation\nThe MCGIM mesh segmentation finished\n");
    int counts[9] = {};
    int index = 0;
    for (KMeshFace* f : Items<KMeshFace>(M(0)->m_faceList)) {
        if (index++ < first) {
            ASSERT_TRUE(f->m_nRegion == 4 || f->m_nRegion == 8) << f->m_nRegion;
            ++counts[f->m_nRegion];
        } else {
            EXPECT_EQ(f->m_nRegion, 0);
            EXPECT_EQ(f->m_clusterDist, 1e10);
        }
    }
    EXPECT_GT(counts[4], 0);
    EXPECT_GT(counts[8], 0);
    // Each seed face is its own cluster's, at distance 0.
    for (int slot : {3, 7}) {
        const KMeshFace* seed = static_cast<KMeshFace*>(method_->m_fpNodes[0][slot]->m_faceList.GetHead());
        EXPECT_EQ(seed->m_nRegion, slot + 1);
        EXPECT_EQ(seed->m_clusterDist, 0.0);
    }
}

// Every face joins the nearest seed along face centres: with one seed, the farther a face, the
// larger its distance, and a face is never farther than a neighbour plus the step between them.
TEST(MCGIMSegmentationTest, DistancesAreShortestChainsOfFaceCentres) {
    KMeshPatch patch;
    shapes::MakeIcosphere(patch, 2, 0.2);
    ZolObList meshes;
    meshes.AddTail(&patch);
    MCGIMSegmentation seg(&meshes);
    seg.Prepare();
    ASSERT_TRUE(seg.AddSeed(patch.GetNodeByIndex(1), 1));
    ASSERT_TRUE(seg.AddSeed(patch.GetNodeByIndex(4), 2));
    // A node whose first face is taken gives no second seed.
    EXPECT_FALSE(seg.AddSeed(patch.GetNodeByIndex(1), 3));
    seg.Grow(&patch);
    for (KMeshFace* f : Items<KMeshFace>(patch.m_faceList)) {
        ASSERT_TRUE(f->m_nRegion == 1 || f->m_nRegion == 2);
        for (int i = 0; i < f->m_nEdgeNum; ++i) {
            KMeshEdge* e = f->m_edges[i];
            KMeshFace* g = e->m_pLeftFace == f ? e->m_pRightFace : e->m_pLeftFace;
            EXPECT_LE(f->m_clusterDist, g->m_clusterDist + Distance3(f->m_center, g->m_center) + 1e-9);
        }
    }
}

// A cluster whose boundary alternates between two neighbours has no single contact to start the
// second pass from: the pass is not repeated for ever, the stage fails with a reason.
TEST_F(ClusteringMethodTest, LinkingStopsWhenAPassLinksNothing) {
    MakeSpheres({});
    shapes::MakeIcosphere(*M(0), 2);
    KMeshNode* fp[3] = {M(0)->GetNodeByIndex(Nearest(*M(0), 0, 0, 1)), M(0)->GetNodeByIndex(Nearest(*M(0), 1, 0, -0.3)),
                        M(0)->GetNodeByIndex(Nearest(*M(0), -1, 0, -0.3))};
    for (int j = 0; j < 3; ++j) {
        method_->m_fpNodes[0][j] = fp[j];
        fp[j]->m_nFeatureIndex = j;
        fp[j]->m_bIncluded = 1;
    }
    // A cap around slot 0 and four alternating quarters of slots 1 and 2 below it.
    for (KMeshFace* f : Items<KMeshFace>(M(0)->m_faceList)) {
        f->ComputeCenter();
        const double* c = f->m_center;
        if (c[2] > 0.2)
            f->m_nRegion = 1;
        else
            f->m_nRegion = (c[0] >= 0) == (c[1] >= 0) ? 2 : 3;
    }
    for (int j = 0; j < 3; ++j) fp[j]->m_nFeatureIndex = j;
    testing::internal::CaptureStdout();
    const bool linked = method_->linkCluster();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(linked);
    EXPECT_THAT(out, HasSubstr("ERROR: not enough feature points around 1\n"));
    EXPECT_EQ(CountLines(out, "ERROR: linking stopped: a pass linked nothing new around feature point 1"), 1) << out;
}

// Registration turns a found path into a chain of included mesh edges and lists it at both ends.
TEST_F(ClusteringMethodTest, RegisteredPathIsAChainOfIncludedEdges) {
    MakeSpheres({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    ExpectCompleted(Run());
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) {
            const PathSlot* slot = method_->m_pathSlots[m][k];
            if (!slot) continue;
            for (int p = 0; p < slot->m_nPathNum; ++p) {
                const KMeshNode* prev = nullptr;
                for (ZolObject* o : slot->m_paths[p]) {
                    ASSERT_EQ(o->m_nType, KIND_NODE);
                    const KMeshNode* n = static_cast<KMeshNode*>(o);
                    EXPECT_TRUE(n->m_bIncluded);
                    if (n->m_nFeatureIndex == -1) {
                        EXPECT_EQ(n->m_nPathIndex, k);
                        EXPECT_EQ(n->m_nPathNo, p);
                    }
                    if (prev) {
                        const KMeshEdge* e = FindEdge(n, prev);
                        ASSERT_NE(e, nullptr);
                        EXPECT_TRUE(e->m_bIncluded);
                    }
                    prev = n;
                }
                // The straightened path is no longer than the path the search found.
                double length = 0.0;
                prev = nullptr;
                for (ZolObject* o : slot->m_paths[p]) {
                    const KMeshNode* n = static_cast<KMeshNode*>(o);
                    if (prev) length += NodeDistance(prev, n);
                    prev = n;
                }
                EXPECT_LE(length, method_->m_pathLength[m][k] + 1e-6);
            }
        }
}

TEST_F(ClusteringMethodTest, LinkOrderOfABoundaryPointIsEmpty) {
    shapes::MakeTwoTriangleStrip(*M(0));
    shapes::MakeIcosphere(*M(1), 1);
    Create();
    KMeshNode* n = M(0)->GetNodeByIndex(1);
    method_->m_fpNodes[0][0] = n;
    n->m_intList.AddTail(5);
    method_->UpdateLinkOrder(0, 0);
    EXPECT_EQ(n->m_intList.count, 0);
}

}  // namespace
