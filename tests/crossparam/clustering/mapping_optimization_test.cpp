// The clustering method's mapping and optimization: corner polygons that close, corner pairing
// in cyclic order, the merge rules, and a whole run on a pair made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/clustering/linear_wire_parameterization.h"
#include "crossparam/common/patch_pairing.h"
#include "kernel/console.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "support/base_domain_check.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

namespace {

constexpr double kPi = 3.141592653589793;

// End point of the polygon walked from the origin along side 0 = +x, turning by pi - angle at
// each further corner: the origin again when the polygon closes.
void WalkPolygon(const std::vector<double>& angles, const std::vector<double>& lengths, double end[2]) {
    double x = 0, y = 0, dir = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        if (k > 0) dir += kPi - angles[k];
        x += lengths[k] * std::cos(dir);
        y += lengths[k] * std::sin(dir);
    }
    end[0] = x;
    end[1] = y;
}

TEST(LinearWireParameterization, AngleCorrectionClosesThePolygon) {
    struct Case {
        std::vector<double> angles, lengths;
    };
    const Case cases[] = {
        {{1.2, 1.0, 1.1}, {1.0, 1.0, 1.0}},              // angles off an equilateral triangle
        {{0.9, 1.3, 0.8}, {3.0, 4.0, 5.0}},              // a 3-4-5 triangle with measured angles
        {{1.7, 1.5, 1.4, 1.6}, {1.0, 2.0, 1.0, 2.0}},    // a near rectangle
        {{1.3, 1.9, 1.2, 2.0}, {1.0, 1.5, 2.0, 1.2}},    // an irregular quadrilateral
    };
    for (const Case& c : cases) {
        std::vector<double> angles = c.angles;
        ASSERT_TRUE(LinearWireParameterization::CorrectCornerAngles(angles, c.lengths));
        double end[2];
        WalkPolygon(angles, c.lengths, end);
        EXPECT_NEAR(end[0], 0.0, 1e-6);
        EXPECT_NEAR(end[1], 0.0, 1e-6);
        double sum = 0.0;
        for (double a : angles) sum += a;
        EXPECT_NEAR(sum, (c.angles.size() - 2) * kPi, 1e-6);
    }
    // Already closed: unchanged.
    std::vector<double> square{kPi / 2, kPi / 2, kPi / 2, kPi / 2};
    ASSERT_TRUE(LinearWireParameterization::CorrectCornerAngles(square, {1, 1, 1, 1}));
    for (double a : square) EXPECT_NEAR(a, kPi / 2, 1e-9);
    // A side without a curve has no length: no correction.
    std::vector<double> open{1.0, 1.0, 1.1};
    EXPECT_FALSE(LinearWireParameterization::CorrectCornerAngles(open, {1.0, -1.0, 1.0}));
}

TEST(ClusteringPairing, FourCornersPairOnlyInTheSameCyclicOrder) {
    const int a[4] = {3, 7, 1, 9};
    struct Case {
        int b[4];
        int rotation;
    };
    const Case cases[] = {
        {{3, 7, 1, 9}, 0},
        {{1, 9, 3, 7}, 2},
        {{9, 3, 7, 1}, 1},
        {{9, 1, 7, 3}, -1},  // reversed
        {{3, 1, 7, 9}, -1},  // same set, other order
    };
    for (const Case& c : cases) EXPECT_EQ(CyclicRotation(a, c.b, 4), c.rotation);

    // Mean value coordinates carry the corners and the centre of a square onto a quadrilateral.
    const std::vector<std::array<double, 2>> from{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::array<double, 2>> to{{0, 0}, {2, 0}, {2, 3}, {0, 3}};
    double y[2];
    const double corner[2] = {1, 1}, centre[2] = {0.5, 0.5}, side[2] = {0.5, 0.0};
    ASSERT_TRUE(ClusteringCrossParameterization::MeanValueImage(from, to, corner, y));
    EXPECT_NEAR(y[0], 2.0, 1e-12);
    EXPECT_NEAR(y[1], 3.0, 1e-12);
    ASSERT_TRUE(ClusteringCrossParameterization::MeanValueImage(from, to, centre, y));
    EXPECT_NEAR(y[0], 1.0, 1e-9);
    EXPECT_NEAR(y[1], 1.5, 1e-9);
    ASSERT_TRUE(ClusteringCrossParameterization::MeanValueImage(from, to, side, y));
    EXPECT_NEAR(y[0], 1.0, 1e-6);
    EXPECT_NEAR(y[1], 0.0, 1e-6);
}

TEST(ClusteringMerge, DegeneratedQuadrilateralIsNeverMerged) {
    struct Case {
        double sides[4];
        bool degenerated;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, false},
        {{1, 2, 1, 2}, false},
        {{3, 1, 1, 0.9}, true},  // one side longer than the three others
        {{1, 1, 0.5, 2.6}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ClusteringCrossParameterization::IsDegeneratedQuadrilateral(c.sides), c.degenerated);
}

void Scale(KMeshPatch& patch, double sx, double sy, double sz) {
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        n->m_coord[0] *= sx;
        n->m_coord[1] *= sy;
        n->m_coord[2] *= sz;
    }
}

// A sphere and a stretched, jittered sphere with the 12 icosahedron corners as feature points.
class ClusteringRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        shapes::MakeIcosphere(*bodies_[0].m_pPatch, 2);
        shapes::MakeIcosphere(*bodies_[1].m_pPatch, 2, 0.1);
        Scale(*bodies_[1].m_pPatch, 0.6, 0.9, 1.4);
        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < kFeatureSlotNum; ++j) buffers_[m][j] = j < 12 ? j + 1 : -1;
        KBody* pair[2] = {&bodies_[0], &bodies_[1]};
        method_ = std::make_unique<ClusteringCrossParameterization>(bodies_[0].m_pPatch, bodies_[1].m_pPatch,
                                                                    nullptr, nullptr, pair);
        SetUserNotifyHandler([](const std::string&) {});
    }
    void TearDown() override {
        method_.reset();
        SetUserNotifyHandler(nullptr);
    }

    KBody bodies_[2];
    int buffers_[2][kFeatureSlotNum];
    std::unique_ptr<ClusteringCrossParameterization> method_;
};

TEST_F(ClusteringRunTest, OptimizedRunMapsEveryNodeAndKeepsBothBaseDomainsAlike) {
    testing::internal::CaptureStdout();
    method_->Run(buffers_);
    const std::string out = testing::internal::GetCapturedStdout();
    const RunReport& r = method_->LastReport();
    ASSERT_EQ(r.status, RunReport::Status::Completed) << r.failure << "\n" << out;
    EXPECT_TRUE(r.mapped);
    EXPECT_TRUE(method_->HasMapping());
    EXPECT_EQ(r.errorLines, 0) << out;
    EXPECT_EQ(r.mapping.failedNodes, 0);
    EXPECT_EQ(r.mapping.unmappedNodes, 0);
    ASSERT_TRUE(r.optimization.ran);
    EXPECT_LE(r.optimization.stretchAfter, r.optimization.stretchBefore);
    EXPECT_EQ(r.optimization.merges, static_cast<int>(method_->m_mergedPatches.size()));
    EXPECT_NE(out.find("Mapping: "), std::string::npos);
    EXPECT_NE(out.find("Optimization: "), std::string::npos);
    for (const std::string& p : base_domain_check::CheckMethod(*method_)) ADD_FAILURE() << p;
    // Every image lies on model 2's bounding ellipsoid region, never at a made-up origin.
    for (KMeshNode* n : Items<KMeshNode>(bodies_[0].m_pPatch->m_nodeList)) {
        const double x = n->m_mappedCoord[0] / 0.6, y = n->m_mappedCoord[1] / 0.9, z = n->m_mappedCoord[2] / 1.4;
        EXPECT_GT(x * x + y * y + z * z, 0.5) << n->m_nIndex;
    }
    for (KMeshFace* f : Items<KMeshFace>(bodies_[0].m_pPatch->m_faceList)) EXPECT_EQ(f->m_nRegion, -1);
}

}  // namespace

namespace {

// A strongly squashed model 2 makes some diagonals worth swapping: whatever the optimizer takes
// must lower the stretch of the whole map and keep the base domains alike.
TEST_F(ClusteringRunTest, SwapsAreTakenOnlyWhereTheStretchFalls) {
    Scale(*bodies_[1].m_pPatch, 0.5, 1.0, 2.0);
    testing::internal::CaptureStdout();
    method_->Run(buffers_);
    ASSERT_EQ(method_->LastReport().status, RunReport::Status::Completed);
    ASSERT_TRUE(method_->MapModels(bodies_[0].m_pPatch, bodies_[1].m_pPatch));
    const double before = ComputeStretch(bodies_[0].m_pPatch, false);
    const int swapsBefore = method_->m_nSwaps;
    ASSERT_TRUE(method_->OptimizeBySwapping());
    const int taken = method_->m_nSwaps - swapsBefore;
    ASSERT_TRUE(method_->MapModels(bodies_[0].m_pPatch, bodies_[1].m_pPatch));
    const double after = ComputeStretch(bodies_[0].m_pPatch, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LE(after, before + 1e-12) << taken << " swaps";
    if (taken == 0) {
        EXPECT_DOUBLE_EQ(after, before);
    }
    size_t lines = 0;
    for (size_t at = out.find(" is swapped to "); at != std::string::npos; at = out.find(" is swapped to ", at + 1)) ++lines;
    EXPECT_EQ(static_cast<int>(lines), method_->m_nSwaps);
    for (const std::string& p : base_domain_check::CheckMethod(*method_)) ADD_FAILURE() << p;
}

}  // namespace
