// The direct method on meshes built in code: the whole pipeline on two spheres of different
// shape, Clear and runs after it, inputs it must refuse, too few feature points, the geodesic
// field and the path along a face strip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crossparam/direct/direct_cross_parameterization.h"
#include "support/base_domain_check.h"
#include "kernel/console.h"
#include "mesh/attributes.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"
#include "support/mesh_check.h"
#include "support/shapes.h"
#include "support/method_fixtures.h"

using Status = DirectCrossParameterization::RunStatus;

namespace {

using method_fixtures::CountingView;
using method_fixtures::StretchAxes;

int CountLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if ((at == 0 || text[at - 1] == '\n') && text.compare(at, line.size() + 1, line + "\n") == 0) ++n;
    return n;
}

// Two spheres (model 2 stretched) with feature points at the icosahedron's twelve corners, which
// are the first twelve nodes of both meshes.
class DirectMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        shapes::MakeIcosphere(*bodies_[0].m_pPatch, 2);
        shapes::MakeIcosphere(*bodies_[1].m_pPatch, 2, 0.1);
        StretchAxes(*bodies_[1].m_pPatch, 0.6, 0.9, 1.4);
        SetFeaturePoints(12);
        KBody* pair[2] = {&bodies_[0], &bodies_[1]};
        method_ = std::make_unique<DirectCrossParameterization>(S(), T(), &views_[0], &views_[1], pair);
        SetUserNotifyHandler([this](const std::string& text) { boxes_.push_back(text); });
    }
    void TearDown() override {
        method_.reset();
        SetUserNotifyHandler(nullptr);
    }

    KMeshPatch* S() { return bodies_[0].m_pPatch; }
    KMeshPatch* T() { return bodies_[1].m_pPatch; }

    // Slots 0 .. count-1 on nodes 1 .. count of both models, the rest empty.
    void SetFeaturePoints(int count) {
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < kFeatureSlotNum; ++j) buffers_[m][j] = j < count ? j + 1 : -1;
    }

    std::string Run() {
        testing::internal::CaptureStdout();
        method_->Run(buffers_);
        return testing::internal::GetCapturedStdout();
    }

    void ExpectConsistent() {
        for (const std::string& p : base_domain_check::CheckMethod(*method_)) ADD_FAILURE() << p;
        EXPECT_TRUE(ValidateMesh(*S()));
        EXPECT_TRUE(ValidateMesh(*T()));
    }

    KBody bodies_[2];
    CountingView views_[2];
    int buffers_[2][kFeatureSlotNum];
    std::unique_ptr<DirectCrossParameterization> method_;
    std::vector<std::string> boxes_;
};

TEST_F(DirectMethodTest, BuildsTheSameTriangulatedDomainOnBothModels) {
    const std::string out = Run();
    EXPECT_EQ(method_->LastRunStatus(), Status::Completed) << out;
    EXPECT_EQ(method_->LastRunErrorCount(), 0) << out;
    EXPECT_EQ(CountLines(out, "checked all patch!"), 2) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("Adding Edge path required : 0s\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("number of boundary loops: 1\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("End of Flipping Path\n"));
    ExpectConsistent();

    // Twelve points on a sphere: 3 * 12 - 6 sides. Each is published in its model's body.
    int pairs = 0;
    for (int k = 0; k < kPairNum; ++k) {
        const PathSlot* s = method_->m_pathSlots[0][k];
        if (!s || !s->HasPath()) continue;
        ++pairs;
        EXPECT_EQ(bodies_[0].m_pathSlots[k], s);
        EXPECT_EQ(bodies_[1].m_pathSlots[k], method_->m_pathSlots[1][k]);
        EXPECT_GE(s->m_nPathNum, 1);
        EXPECT_LE(s->m_nPathNum, PathSlot::kMaxPaths);
    }
    EXPECT_EQ(pairs, 30);

    // No edge joins two network nodes across a patch any more.
    for (KMeshPatch* p : {S(), T()})
        for (KMeshEdge* e : Items<KMeshEdge>(p->m_edgeList))
            EXPECT_FALSE(e->m_pStartNode->m_bIncluded && e->m_pEndNode->m_bIncluded && !e->m_bIncluded);

    // The end: both views redrawn at once, the total time in a message box.
    for (const CountingView& v : views_) {
        EXPECT_EQ(v.invalidated, 1);
        EXPECT_EQ(v.refreshed, 1);
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "End of Cross-Parameterization: 0s\n");
    EXPECT_GT(method_->LastRunTimes().total, 0.0);
}

TEST_F(DirectMethodTest, ClearUndoesTheRunAndLaterRunsStartAfresh) {
    Run();
    ASSERT_EQ(method_->LastRunStatus(), Status::Completed);
    const int nodesAfterRun = S()->GetNodeCount();
    testing::internal::CaptureStdout();
    method_->Clear();
    testing::internal::GetCapturedStdout();

    for (KMeshPatch* p : {S(), T()}) {
        for (KMeshNode* n : Items<KMeshNode>(p->m_nodeList)) {
            EXPECT_EQ(n->m_bIncluded, 0);
            EXPECT_EQ(n->m_nPathIndex, -1);
            EXPECT_EQ(n->m_intList.count, 0);
        }
        for (KMeshEdge* e : Items<KMeshEdge>(p->m_edgeList)) {
            EXPECT_EQ(e->m_bIncluded, 0);
            for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList))
                EXPECT_EQ(en->m_bIncluded, 0);
        }
    }
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) {
            EXPECT_EQ(bodies_[m].m_pathSlots[k], nullptr);
            if (const PathSlot* s = method_->m_pathSlots[m][k]) {
                EXPECT_FALSE(s->HasPath());
                EXPECT_EQ(s->m_nPathNum, 0);
            }
        }
    EXPECT_EQ(method_->m_pHeap, nullptr);
    // Inserted vertices stay.
    EXPECT_EQ(S()->GetNodeCount(), nodesAfterRun);
    EXPECT_EQ(views_[0].refreshed, 2);

    // After Clear, and again without it: each run builds a whole, consistent domain.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string out = Run();
        EXPECT_EQ(method_->LastRunStatus(), Status::Completed) << out;
        EXPECT_EQ(CountLines(out, "checked all patch!"), 2);
        ExpectConsistent();
        for (int k = 0; k < kPairNum; ++k) {
            if (const PathSlot* s = method_->m_pathSlots[0][k]) {
                EXPECT_LE(s->m_nPathNum, 1);
            }
        }
    }
}

// Index arrays the stages could not work with: the run stops before the first stage, says why
// with 1-based slot numbers in a box, and still ends with the redraw and the final message.
TEST_F(DirectMethodTest, RefusesFeaturePointsThatAreNotVerticesOnBothModels) {
    struct Case {
        const char* name;
        int model, slot, value;
        const char* message;
    };
    const Case cases[] = {
        {"set on one model only", 1, 4, -1, "feature point 5 is set on one model only"},
        {"index past the mesh", 0, 2, 100000, "feature point 3 of model 1 names no vertex"},
        {"index zero", 1, 0, 0, "feature point 1 of model 2 names no vertex"},
        {"same vertex twice", 0, 7, 4, "feature points 4 and 8 of model 1 are the same vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFeaturePoints(12);
        buffers_[c.model][c.slot] = c.value;
        boxes_.clear();
        const std::string out = Run();
        EXPECT_EQ(method_->LastRunStatus(), Status::BadInput);
        EXPECT_THAT(out, ::testing::HasSubstr(std::string("ERROR: ") + c.message + "\n"));
        EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Adding Edge path")));
        ASSERT_EQ(boxes_.size(), 2u);
        EXPECT_THAT(boxes_[0], ::testing::HasSubstr("The run was refused: "));
        EXPECT_EQ(boxes_[0], method_->LastReport().failure);
        EXPECT_EQ(method_->LastReport().status, RunReport::Status::Refused);
        for (int k = 0; k < kPairNum; ++k) EXPECT_EQ(bodies_[0].m_pathSlots[k], nullptr);
    }
}

// Too few feature points for a closed network: the stages report it and stop; three points
// make a valid domain of two triangles.
TEST_F(DirectMethodTest, FewFeaturePoints) {
    for (int count : {0, 1, 2, 3}) {
        SCOPED_TRACE(count);
        SetFeaturePoints(count);
        const std::string out = Run();
        if (count == 3) {
            EXPECT_EQ(method_->LastRunStatus(), Status::Completed) << out;
            ExpectConsistent();
        } else if (count == 2) {
            EXPECT_EQ(method_->LastRunStatus(), Status::MissingSide) << out;
            EXPECT_THAT(out, ::testing::HasSubstr("ERROR: some v1 and v2 at fp"));
        }
        EXPECT_THAT(out, ::testing::HasSubstr("End of Cross-Parameterization: 0s\n"));
    }
}

// Front propagation on the unit sphere: exact edge lengths around the seed, and every distance
// between the chord and a little more than the great-circle arc; strips are chains of faces from
// the seed to the node.
TEST_F(DirectMethodTest, GeodesicFieldOnTheSphere) {
    shapes::MakeIcosphere(*S(), 3);
    KMeshNode* seed = S()->GetNodeByIndex(1);
    method_->m_seedArray.Resize(1);
    method_->m_seedArray.At(1) = 1;
    testing::internal::CaptureStdout();
    method_->ComputeGeodesicField();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("ERROR")));

    EXPECT_EQ(method_->m_distanceArray.At(1), 0.0);
    for (KMeshEdge* e : Items<KMeshEdge>(seed->m_edgeList))
        EXPECT_DOUBLE_EQ(method_->m_distanceArray.At(e->GetOtherNode(seed)->m_nIndex), e->GetLength());
    int strips = 0;
    for (KMeshNode* n : Items<KMeshNode>(S()->m_nodeList)) {
        const double d = method_->m_distanceArray.At(n->m_nIndex);
        const double dot = seed->m_coord[0] * n->m_coord[0] + seed->m_coord[1] * n->m_coord[1] +
                           seed->m_coord[2] * n->m_coord[2];
        const double arc = std::acos(std::max(-1.0, std::min(1.0, dot)));
        const double chord = 2.0 * std::sin(arc / 2.0);
        EXPECT_GE(d, chord - 1e-9) << n->m_nIndex;
        EXPECT_LE(d, arc * 1.05 + 1e-9) << n->m_nIndex;
        if (n->m_predList.IsEmpty()) continue;
        ++strips;
        const KMeshFace* first = static_cast<KMeshFace*>(n->m_predList.GetHead());
        const KMeshFace* last = static_cast<KMeshFace*>(n->m_predList.GetTail());
        EXPECT_TRUE(first->HasNode(seed));
        EXPECT_TRUE(last->HasNode(n));
        const KMeshFace* prev = nullptr;
        for (KMeshFace* f : Items<KMeshFace>(n->m_predList)) {
            if (prev) {
                int shared = 0;
                for (int i = 1; i <= 3; ++i) shared += prev->HasNode(f->GetNode(i)) ? 1 : 0;
                EXPECT_EQ(shared, 2) << "consecutive strip faces share an edge";
            }
            prev = f;
        }
    }
    EXPECT_GT(strips, S()->GetNodeCount() / 2);
}

// The path along a face strip: a one-face strip joins the two corners directly; when every
// corner is taken, the path crosses each shared edge at its midpoint.
TEST_F(DirectMethodTest, PathFromFaceStrip) {
    KMeshFace* face = static_cast<KMeshFace*>(S()->m_faceList.GetHead());
    method_->m_fpNodes[0][0] = face->GetNode(1);
    method_->m_fpNodes[0][1] = face->GetNode(2);
    ZolObList one;
    one.AddTail(face);
    method_->PathFromFaceStrip(0, &one, 1);
    const ZolObList& path = method_->m_pathSlots[0][PairIndex(0, 1)]->m_candidatePaths[0];
    ASSERT_EQ(path.GetCount(), 2);
    EXPECT_EQ(path.GetHead(), face->GetNode(1));
    EXPECT_EQ(path.GetTail(), face->GetNode(2));

    // A strip between two far nodes, then every node taken.
    KMeshNode* h = S()->GetNodeByIndex(1);
    KMeshNode* c = nullptr;
    method_->m_seedArray.Resize(1);
    method_->m_seedArray.At(1) = 1;
    testing::internal::CaptureStdout();
    method_->ComputeGeodesicField();
    testing::internal::GetCapturedStdout();
    for (KMeshNode* n : Items<KMeshNode>(S()->m_nodeList))
        if (n->m_predList.GetCount() >= 4) {
            c = n;
            break;
        }
    ASSERT_NE(c, nullptr);
    ZolObList strip;
    strip.AddTail(c->m_predList);
    for (KMeshNode* n : Items<KMeshNode>(S()->m_nodeList)) n->m_bIncluded = 1;
    method_->m_fpNodes[0][0] = h;
    method_->m_fpNodes[0][1] = c;
    method_->PathFromFaceStrip(0, &strip, 1);
    ASSERT_GE(path.GetCount(), 3);
    EXPECT_EQ(path.GetHead(), h);
    EXPECT_EQ(path.GetTail(), c);
    ZolPosition fpos = strip.GetHeadPosition();
    int crossings = 0;
    for (ZolPosition pos = path.GetHeadPosition()->next; pos != path.GetTailPosition(); pos = pos->next) {
        ASSERT_EQ(pos->data->m_nType, KIND_EDGENODE);
        const auto* en = static_cast<const BRV_ATTRIB_EDGENODE*>(pos->data);
        EXPECT_EQ(en->m_t, 0.5);
        // Each midpoint lies on the edge between two consecutive faces of the strip.
        while (fpos && fpos->next) {
            const KMeshFace* f = static_cast<KMeshFace*>(fpos->data);
            const KMeshFace* g = static_cast<KMeshFace*>(fpos->next->data);
            fpos = fpos->next;
            const KMeshEdge* e = en->m_pEdge;
            if ((e->m_pLeftFace == f && e->m_pRightFace == g) ||
                (e->m_pLeftFace == g && e->m_pRightFace == f)) {
                ++crossings;
                break;
            }
        }
    }
    // The walk stays at h while the next face still holds it, then crosses every shared edge.
    int stay = 0;
    for (ZolPosition p = strip.GetHeadPosition();
         p->next && static_cast<KMeshFace*>(p->next->data)->HasNode(h); p = p->next)
        ++stay;
    EXPECT_EQ(crossings, path.GetCount() - 2);
    EXPECT_EQ(crossings, strip.GetCount() - 1 - stay);
}

// Two components, and on model 1 a band of network nodes round the equator that no node path
// may cross: Make Simple joins the components along the geodesic strip, crossing the band at
// edge midpoints that become mesh vertices; on model 2 a plain shortest path joins them.
TEST_F(DirectMethodTest, MakeSimpleJoinsComponentsAcrossABlockedBand) {
    // Corners 5, 6 near one pole, 7, 8 near the other, as slots 0 to 3.
    const int nodes[4] = {5, 6, 7, 8};
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < kFeatureSlotNum; ++j) buffers_[m][j] = j < 4 ? nodes[j] : -1;
    method_->m_pIndexBuffer = buffers_;
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < 4; ++j) {
            KMeshNode* n = (m == 0 ? S() : T())->GetNodeByIndex(nodes[j]);
            method_->m_fpNodes[m][j] = n;
            n->m_bIncluded = 1;
            n->m_nFeatureIndex = j;
        }
    testing::internal::CaptureStdout();
    for (int k : {PairIndex(0, 1), PairIndex(2, 3)})
        for (int m = 0; m < 2; ++m) {
            double length = 0;
            ASSERT_TRUE(Dijkstra_restricted_ShortestPath_1to1(
                m == 0 ? S() : T(), method_->m_fpNodes[m][k / kFeatureSlotNum],
                method_->m_fpNodes[m][k % kFeatureSlotNum], method_->m_pathSlots[m][k]->m_candidatePaths[0],
                length));
            method_->ConstructPath(m, k);
        }
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < 4; ++j) method_->UpdateNeighborRing(j, m);
    for (KMeshNode* n : Items<KMeshNode>(S()->m_nodeList))
        if (std::fabs(n->m_coord[2]) < 0.2) n->m_bIncluded = 1;
    const int before = S()->GetNodeCount();
    const bool joined = method_->MakeSimple();
    const std::string out = testing::internal::GetCapturedStdout();
    method_->m_pIndexBuffer = nullptr;

    ASSERT_TRUE(joined) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("number of boundary loops: 2\nboundary 1 has 2 pts : 1 2 \n"
                                          "boundary 2 has 2 pts : 3 4 \n"));
    EXPECT_THAT(out, ::testing::HasSubstr("End of Make Simple\n"));
    EXPECT_GT(S()->GetNodeCount(), before) << "the band was crossed at new vertices";
    EXPECT_TRUE(ValidateMesh(*S()));
    EXPECT_TRUE(ValidateMesh(*T()));
    int joins = 0;
    for (int h = 0; h < 2; ++h)
        for (int c = 2; c < 4; ++c) {
            const int k = PairIndex(h, c);
            const bool onS = method_->m_pathSlots[0][k]->HasPath(),
                       onT = method_->m_pathSlots[1][k]->HasPath();
            EXPECT_EQ(onS, onT);
            if (!onS) continue;
            ++joins;
            for (int m = 0; m < 2; ++m) {
                const ZolObList& path = method_->m_pathSlots[m][k]->m_paths[0];
                EXPECT_EQ(path.GetHead(), method_->m_fpNodes[m][h]);
                EXPECT_EQ(path.GetTail(), method_->m_fpNodes[m][c]);
                const KMeshNode* prev = nullptr;
                for (ZolObject* o : path) {
                    ASSERT_EQ(o->m_nType, KIND_NODE);
                    if (prev) {
                        EXPECT_NE(FindEdge(prev, static_cast<KMeshNode*>(o)), nullptr);
                    }
                    prev = static_cast<KMeshNode*>(o);
                }
            }
        }
    EXPECT_EQ(joins, 1);
    // Both models now have one component: slots 0 and 1 reach 2 and 3.
    EXPECT_TRUE(method_->IsConnected(method_->m_fpNodes[0][0], method_->m_fpNodes[0][3]));
}

}  // namespace
