// Per-face distortion of a map and the feature points it blames, and the checks of two feature
// point tables before a run, on shapes built in code.
#include "crossparam/common/map_diagnosis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crossparam/common/exchanged_feature_points.h"
#include "crossparam/common/feature_point_check.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

namespace {

// The identity map of an icosphere onto a copy of itself; the twelve icosahedron corners are the
// feature points.
struct SphereMap {
    KMeshPatch result, target;
    std::vector<std::pair<int, int>> features;
    SphereMap() {
        shapes::MakeIcosphere(result, 3);
        shapes::MakeIcosphere(target, 3);
        for (KMeshNode* n : Items<KMeshNode>(result.m_nodeList))
            for (int c = 0; c < 3; ++c) n->m_sourceCoord[c] = n->m_mappedCoord[c] = n->m_coord[c];
        for (int k = 0; k < 12; ++k) features.push_back({k, k});
    }
    KMeshNode* Node(int i) {
        int k = 0;
        for (KMeshNode* n : Items<KMeshNode>(result.m_nodeList))
            if (k++ == i) return n;
        return nullptr;
    }
    // Images of the nodes within radius of a feature point mirrored through a plane holding that
    // point and the centre: the cap stays on the sphere, turned inside out.
    void TwistAround(int slot, double radius) {
        const double* p = Node(slot)->m_sourceCoord;
        // A unit normal perpendicular to p.
        double n[3] = {p[1], -p[0], 0.0};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1]);
        for (double& v : n) v /= len;
        for (KMeshNode* node : Items<KMeshNode>(result.m_nodeList)) {
            const double* s = node->m_sourceCoord;
            const double d = std::hypot(s[0] - p[0], s[1] - p[1], s[2] - p[2]);
            if (d > radius) continue;
            const double along = s[0] * n[0] + s[1] * n[1] + s[2] * n[2];
            for (int c = 0; c < 3; ++c) node->m_mappedCoord[c] = node->m_coord[c] = s[c] - 2 * along * n[c];
        }
    }
};

}  // namespace

// A similarity everywhere is a sound map: stretch 1 on every face, nothing folded, nobody
// suspect. A cap turned inside out around one feature point folds there, and that point is
// named first. The per-face values add up to the whole map's figure.
TEST(MapDiagnosisTest, NamesTheFeaturePointWhereTheMapFolds) {
    SphereMap sound;
    MapDistortion d = MeasureMapDistortion(sound.result, sound.target);
    ASSERT_EQ(d.stretch.size(), static_cast<size_t>(sound.result.GetFaceCount()));
    EXPECT_EQ(d.foldedFaces, 0);
    EXPECT_NEAR(d.p50, 1.0, 1e-9);
    EXPECT_NEAR(d.max, 1.0, 1e-9);
    EXPECT_TRUE(SuspectSlots(RankFeaturePoints(sound.result, d, sound.features), d).empty());
    EXPECT_EQ(DescribeMapDistortion(d),
              "Map distortion: L2 stretch p50 1, p90 1, p99 1, max 1; 0 folded faces");

    SphereMap twisted;
    twisted.TwistAround(5, 0.45);
    d = MeasureMapDistortion(twisted.result, twisted.target);
    EXPECT_GT(d.foldedFaces, kSuspectFolds);
    const std::vector<FeaturePointBlame> ranked = RankFeaturePoints(twisted.result, d, twisted.features);
    ASSERT_EQ(ranked.size(), 12u);
    EXPECT_EQ(ranked[0].slot, 5);
    EXPECT_GE(ranked[0].folded, kSuspectFolds);
    const std::vector<int> suspects = SuspectSlots(ranked, d);
    ASSERT_FALSE(suspects.empty());
    EXPECT_LE(suspects.size(), 6u);
    EXPECT_EQ(suspects[0], 5);

    // sqrt(sum A L^2 / sum A) over the image areas is the whole map's L2 stretch.
    double sum = 0.0, area = 0.0;
    int f = 0;
    for (KMeshFace* face : Items<KMeshFace>(twisted.result.m_faceList)) {
        const KMeshNode* n[3] = {face->GetNode(1), face->GetNode(2), face->GetNode(3)};
        double e1[3], e2[3];
        for (int c = 0; c < 3; ++c) {
            e1[c] = n[1]->m_mappedCoord[c] - n[0]->m_mappedCoord[c];
            e2[c] = n[2]->m_mappedCoord[c] - n[0]->m_mappedCoord[c];
        }
        const double a = 0.5 * std::hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                          e1[0] * e2[1] - e1[1] * e2[0]);
        sum += a * d.stretch[f] * d.stretch[f];
        area += a;
        ++f;
    }
    EXPECT_NEAR(std::sqrt(sum / area), ComputeStretch(&twisted.result, false), 1e-9);
    EXPECT_EQ(SlotList({2, 3}), "3 and 4");
    EXPECT_EQ(SlotList({0, 2, 3}), "1, 3 and 4");
}

// What can be told of two tables before a run, case by case; a clean pair of tables gives nothing.
TEST(FeaturePointCheckTest, FindsSlotProblemsBeforeARun) {
    KMeshPatch sphere, open, bowtie;
    shapes::MakeIcosphere(sphere, 1);
    {
        // The sphere without its first face.
        std::vector<shapes::Vec3> points;
        for (KMeshNode* n : Items<KMeshNode>(sphere.m_nodeList))
            points.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
        std::vector<int> triangles;
        bool first = true;
        for (KMeshFace* f : Items<KMeshFace>(sphere.m_faceList)) {
            if (first) {
                first = false;
                continue;
            }
            for (int c = 1; c <= 3; ++c) triangles.push_back(f->GetNode(c)->m_nIndex - 1);
        }
        shapes::BuildFromTriangles(open, points, triangles);
    }
    // Two tetrahedra touching at node 1 only.
    shapes::BuildFromTriangles(
        bowtie, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 5, 4, 0, 4, 6, 0, 6, 5, 4, 5, 6});
    struct Case {
        const char* name;
        const KMeshPatch* model2;
        int slots;               // slots 1..slots set on both models at nodes 1..slots
        int slot, node1, node2;  // then slot (1-based) at node1 on model 1, node2 on model 2 (-1 empty)
        bool blocking;
        std::vector<int> named;  // 0-based slots of the first finding; empty: no finding at all
        const char* says;
    };
    const Case cases[] = {
        {"clean", &sphere, 12, 13, 13, 13, false, {}, ""},
        {"one model only", &sphere, 12, 13, 13, -1, true, {12}, "Feature point 13 is set on model 1 only."},
        {"one vertex",
         &sphere,
         12,
         13,
         13,
         5,
         true,
         {4, 12},
         "Feature points 5 and 13 of model 2 are on the same vertex 5."},
        {"gap",
         &sphere,
         12,
         15,
         15,
         15,
         false,
         {12, 13},
         "Slots 13 and 14 are empty on both models between set ones"},
        {"open part",
         &open,
         3,
         4,
         4,
         4,
         true,
         {0},
         "Feature point 1 of model 2 is on an open part of the model (3 border edges)."},
        {"pinched vertex",
         &bowtie,
         3,
         4,
         5,
         5,
         true,
         {0},
         "Feature point 1 of model 2 is on a non-manifold vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int indices[2][kFeatureSlotNum];
        for (auto& model : indices)
            for (int& v : model) v = -1;
        for (int k = 0; k < c.slots; ++k) indices[0][k] = indices[1][k] = k + 1;
        indices[0][c.slot - 1] = c.node1;
        indices[1][c.slot - 1] = c.node2;
        const std::vector<FeaturePointFinding> findings = CheckFeaturePointSlots(sphere, *c.model2, indices);
        if (c.named.empty()) {
            EXPECT_TRUE(findings.empty());
            continue;
        }
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings[0].blocking, c.blocking);
        EXPECT_EQ(findings[0].slots, c.named);
        EXPECT_EQ(findings[0].text.rfind(c.says, 0), 0u) << findings[0].text;
    }
}

namespace {

// The twelve icosahedron corners (nodes 1..12) on a sphere and on a squashed copy of it: the
// distances fit as given, and two corners exchanged on the copy are found, also as a suspect
// finding of the check before a run.
TEST(ExchangedFeaturePointsTest, FindsTwoSlotsThatFitBetterTheOtherWayRound) {
    KMeshPatch model1, model2;
    shapes::MakeIcosphere(model1, 3);
    shapes::MakeIcosphere(model2, 3);
    for (KMeshNode* n : Items<KMeshNode>(model2.m_nodeList))
        n->SetPosition(n->m_coord[0] * 1.15, n->m_coord[1], n->m_coord[2] * 0.85);
    const std::pair<int, int> swaps[] = {{-1, -1}, {0, 1}, {3, 10}};
    for (const auto& [a, b] : swaps) {
        SCOPED_TRACE(a);
        int indices[2][kFeatureSlotNum];
        for (auto& model : indices)
            for (int& v : model) v = -1;
        for (int k = 0; k < 12; ++k) indices[0][k] = indices[1][k] = k + 1;
        if (a >= 0) std::swap(indices[1][a], indices[1][b]);
        const std::vector<ExchangedFeaturePoints> found = FindExchangedFeaturePoints(model1, model2, indices);
        const std::vector<FeaturePointFinding> findings = CheckFeaturePointSlots(model1, model2, indices);
        if (a < 0) {
            EXPECT_TRUE(found.empty());
            EXPECT_TRUE(findings.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].a, a);
        EXPECT_EQ(found[0].b, b);
        EXPECT_LT(found[0].after, kExchangedFit * found[0].before);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_FALSE(findings[0].blocking);
        EXPECT_TRUE(findings[0].suspect);
        EXPECT_EQ(findings[0].slots, (std::vector<int>{a, b}));
        EXPECT_EQ(findings[0].text.rfind("Feature points " + std::to_string(a + 1) + " and " +
                                             std::to_string(b + 1) + " seem to be exchanged",
                                         0),
                  0u)
            << findings[0].text;
    }
}

}  // namespace
