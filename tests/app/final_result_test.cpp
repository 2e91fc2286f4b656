// Blending model 1 towards its image and the Final Result export, through the frame and the
// command table, with a stand-in method that has "mapped" model 1.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/app_fixture.h"
#include "app/blend.h"
#include "app/blend_export.h"
#include "app/similarity_fit.h"
#include "app/command_ids.h"
#include "kernel/geometry.h"

namespace {

// Run and Clear do nothing here, and HasMapping returns the value fixed at construction, so a test
// can switch the frame between mapped and unmapped without running any algorithm.
class StandInMethod : public CrossParameterizationMethod {
public:
    explicit StandInMethod(bool mapped) : m_mapped(mapped) {}
    void Run(int[2][kFeatureSlotNum]) override {}
    void Clear() override {}
    bool HasMapping() const override { return m_mapped; }
    const char* Name() const override { return "stand-in"; }
    const RunReport& LastReport() const override { return m_report; }

private:
    bool m_mapped;
    RunReport m_report;
};

class FinalResultTest : public AppTest {
protected:
    // Model 1 an icosphere whose image is twice its size, moved along x; one node added at the
    // end as a run adds them; node 1 carries feature point slot 4.
    void SetUp() override {
        AppTest::SetUp();
        frame().LoadModel(WriteModel("m1.obj", [](KMeshPatch& m) { shapes::MakeIcosphere(m, 1); }));
        frame().LoadModel(WriteModel("m2.obj", shapes::MakeOctahedron));
        ASSERT_EQ(doc().GetBodyCount(), 2);
        // loaded_ counts only the nodes read from the file. The node added next must not reach the
        // final result.
        loaded_ = mesh(0).GetNodeCount();
        // This node is appended after the loaded ones, so its index is above loaded_.
        mesh(0).AddNode(0.1, 0.2, 0.3);
        for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList))
            for (int c = 0; c < 3; ++c) {
                // The source is the loaded position, and the image is twice that position plus one
                // along x. For example, (0, 0, 1) maps to (1, 0, 2).
                n->m_sourceCoord[c] = n->m_coord[c];
                n->m_mappedCoord[c] = 2.0 * n->m_coord[c] + (c == 0 ? 1.0 : 0.0);
            }
        // The head node is the first in the list. Index 3 is the zero-based feature slot whose
        // marker the blend test follows.
        static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead())->m_nFeatureIndex = 3;
        // The frame owns the method through a unique_ptr, and HasMapping is true, so blending and
        // exporting are allowed.
        frame().m_pDirectMethod = std::make_unique<StandInMethod>(true);
    }

    int loaded_ = 0;
};

TEST_F(FinalResultTest, BlendGoesFromTheSourceToTheImageWithPlanesAndMarkers) {
    for (double t : {0.0, 0.005, 0.05, 0.5, 1.0}) {
        ASSERT_TRUE(BlendModel(frame(), t));
        // The expectations treat any t below 0.01 as 0. At t = 0.005 every node sits at its
        // source, while at t = 0.05 it moves 5% of the way toward its image.
        const double s = t < 0.01 ? 0.0 : t;
        for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList))
            for (int c = 0; c < 3; ++c)
                ASSERT_DOUBLE_EQ(n->m_coord[c], (1 - s) * n->m_sourceCoord[c] + s * n->m_mappedCoord[c]) << t;
        // Planes and centres follow the blended shape.
        for (KMeshFace* f : Items<KMeshFace>(mesh(0).m_faceList)) {
            // Face nodes are numbered 1 to 3.
            const double* a = f->GetNode(1)->m_coord;
            const double* b = f->GetNode(2)->m_coord;
            const double* c = f->GetNode(3)->m_coord;
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                         v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of the two edges from node 1, normalised, must equal the face's
            // stored plane. This shows BlendModel recomputes the face planes after moving the
            // nodes.
            double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(f->m_plane[i], nrm[i] / len, 1e-9);
            // Only the x coordinate of the centre is checked, against the mean of the three
            // corners.
            EXPECT_NEAR(f->m_center[0], (a[0] + b[0] + c[0]) / 3, 1e-12);
        }
        const KMeshNode* marked = static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead());
        // The marker for slot 3 in the first view must track the head node's blended position.
        EXPECT_EQ(frame().View(0).m_markerUsed[3], 1);
        EXPECT_LT(Distance3(frame().View(0).m_markerPos[3], marked->m_coord), 1e-15);
    }
    // Model 2 never moves.
    KMeshPatch octa;
    shapes::MakeOctahedron(octa);
    // Model 2 is compared node by node with a freshly built octahedron in list order. The 1e-6
    // tolerance allows for the text round trip through the OBJ file.
    auto o = Items<KMeshNode>(octa.m_nodeList).begin();
    for (KMeshNode* n : Items<KMeshNode>(mesh(1).m_nodeList)) {
        EXPECT_LT(Distance3(n->m_coord, (*o)->m_coord), 1e-6);
        ++o;
    }
}

TEST_F(FinalResultTest, ExportWritesTheLoadedVerticesAtTheirImagesWithTheLoadedFaces) {
    host_.QueueAnswer(Path("result.obj"));
    ASSERT_TRUE(app_->Execute(ID_EXPORT_FINAL_RESULT));
    EXPECT_TRUE(host_.m_messages.empty());
    ASSERT_EQ(host_.m_dialogs.size(), 1u);
    EXPECT_EQ(host_.m_dialogs[0].title, "OBJ Files Export");
    EXPECT_EQ(host_.m_dialogs[0].filter, "OBJ files(*.obj)|*.obj||");

    KMeshPatch result;
    ASSERT_TRUE(result.InputOBJFile(Path("result.obj").c_str()));
    const KMeshPatch& copy = *frame().m_pModel1Copy;
    // The file holds exactly the loaded nodes; the node appended in SetUp is left out.
    ASSERT_EQ(result.GetNodeCount(), loaded_);
    ASSERT_EQ(result.GetFaceCount(), copy.GetFaceCount());
    auto r = Items<KMeshNode>(result.m_nodeList).begin();
    for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList)) {
        // Indices above loaded_ belong to appended nodes, so the comparison stops there.
        if (n->m_nIndex > loaded_) break;
        // Each written vertex must sit at its image. The 1e-5 tolerance covers the precision of
        // the OBJ text.
        EXPECT_LT(Distance3((*r)->m_coord, n->m_mappedCoord), 1e-5);
        ++r;
    }
    auto cf = Items<KMeshFace>(copy.m_faceList).begin();
    for (KMeshFace* f : Items<KMeshFace>(result.m_faceList)) {
        // Faces come from the copy of model 1 made at load, with the same corner indices in the
        // same order.
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(f->GetNode(c)->m_nIndex, (*cf)->GetNode(c)->m_nIndex);
        ++cf;
    }
    // The same figures without a file.
    std::unique_ptr<KMeshPatch> built = BuildFinalResultMesh(frame());
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetNodeCount(), loaded_);
    EXPECT_EQ(built->GetFaceCount(), copy.GetFaceCount());
}

TEST_F(FinalResultTest, ExportIsRefusedWithoutWhatItNeeds) {
    enum Lack { kMapping, kCopy, kFolder };
    struct Case {
        Lack lack;
        bool dialog;
        const char* message;
    };
    const Case cases[] = {
        {kMapping, false, "Model 1 has not been mapped onto model 2 yet"},
        {kCopy, false, "The final result needs model 1 imported from an OBJ file"},
        {kFolder, true, "cannot save"},
    };
    for (const Case& c : cases) {
        // Each case re-runs SetUp for a fresh frame with both models and a mapping, then removes
        // one requirement. The TearDown below balances each extra SetUp.
        SetUp();
        if (c.lack == kMapping) frame().m_pDirectMethod = std::make_unique<StandInMethod>(false);
        if (c.lack == kCopy) frame().m_pModel1Copy.reset();
        // The dialog is answered with a path inside a directory that does not exist, so only the
        // write fails.
        if (c.lack == kFolder) host_.QueueAnswer(Path("missing/dir/result.obj"));
        host_.m_messages.clear();
        host_.m_dialogs.clear();
        app_->Execute(ID_EXPORT_FINAL_RESULT);
        ASSERT_EQ(host_.m_messages.size(), 1u) << c.message;
        EXPECT_EQ(host_.m_messages[0], c.message);
        EXPECT_EQ(host_.m_dialogs.size(), c.dialog ? 1u : 0u) << c.message;
        if (!c.dialog) {
            // Without a mapping or without the copy, BuildFinalResultMesh returns null as well.
            // The folder case is skipped because building would still succeed.
            EXPECT_FALSE(BuildFinalResultMesh(frame())) << c.message;
        }
        TearDown();
    }
    // The fixture's own TearDown runs after the test, so the test needs one more live SetUp for
    // it.
    SetUp();  // for the fixture's own tear-down
}

TEST_F(FinalResultTest, BlendingWithoutAMappingChangesNothing) {
    frame().m_pDirectMethod = std::make_unique<StandInMethod>(false);
    const double before = static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead())->m_coord[0];
    // With no mapping, BlendModel returns false and leaves every coordinate where it was.
    EXPECT_FALSE(BlendModel(frame(), 1.0));
    EXPECT_EQ(static_cast<KMeshNode*>(mesh(0).m_nodeList.GetHead())->m_coord[0], before);
}

// The blend written at t: model 1 at 0, the final result at 1 and their mean half way when not
// aligned; aligned, t = 1 is the final result carried into model 1's frame by the feature points'
// similarity.
TEST_F(FinalResultTest, BlendExportWritesTheMorphAtT) {
    // Writes the blend at t, reads it back, checks the vertex and face counts, and returns the
    // points in file order.
    auto written = [&](double t) {
        std::string why;
        EXPECT_TRUE(WriteBlendFile(frame(), t, Path("blend.obj"), why)) << why;
        KMeshPatch blend;
        EXPECT_TRUE(blend.InputOBJFile(Path("blend.obj").c_str()));
        EXPECT_EQ(blend.GetNodeCount(), loaded_);
        EXPECT_EQ(blend.GetFaceCount(), frame().m_pModel1Copy->GetFaceCount());
        std::vector<Point3> points;
        for (KMeshNode* n : Items<KMeshNode>(blend.m_nodeList)) points.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
        return points;
    };
    // Compares the first loaded_ nodes of model 1, in list order, with the points read from the
    // file. The appended node is never reached.
    auto expectEach = [&](const std::vector<Point3>& got, auto&& expected, const char* what) {
        int k = 0;
        for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList)) {
            if (k == loaded_) break;
            const Point3 e = expected(n);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], e[c], 1e-5) << what << " node " << k;
            ++k;
        }
    };
    // Unaligned, the blend at t is a plain interpolation from source to image.
    frame().m_bAlignMorph = false;
    expectEach(written(0.0), [](const KMeshNode* n) { return Point3{n->m_sourceCoord[0], n->m_sourceCoord[1], n->m_sourceCoord[2]}; }, "t = 0");
    expectEach(written(1.0), [](const KMeshNode* n) { return Point3{n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]}; }, "t = 1");
    expectEach(written(0.5), [](const KMeshNode* n) {
        Point3 p;
        for (int c = 0; c < 3; ++c) p[c] = 0.5 * (n->m_sourceCoord[c] + n->m_mappedCoord[c]);
        return p;
    }, "t = 0.5");

    // Four feature point pairs give the alignment.
    int slot = 0;
    // Pairs the first four nodes of model 1 with the first four of model 2 in slots 0 to 3. Model
    // 1's nodes also record their slot in m_nFeatureIndex.
    for (KMeshNode* n : Items<KMeshNode>(mesh(0).m_nodeList)) {
        if (slot == 4) break;
        n->m_nFeatureIndex = slot;
        frame().m_featurePoints[0][slot++].SetVertex(n);
    }
    slot = 0;
    for (KMeshNode* n : Items<KMeshNode>(mesh(1).m_nodeList)) {
        if (slot == 4) break;
        frame().m_featurePoints[1][slot++].SetVertex(n);
    }
    Similarity alignment;
    // FeaturePointAlignment fits a similarity to the feature point pairs. Aligned, the blend at t
    // = 1 must equal that similarity applied to each image.
    ASSERT_TRUE(FeaturePointAlignment(frame(), alignment));
    frame().m_bAlignMorph = true;
    expectEach(written(1.0), [&](const KMeshNode* n) {
        return alignment.Apply({n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]});
    }, "aligned t = 1");

    // Before a mapping there is nothing to write.
    frame().m_pDirectMethod = std::make_unique<StandInMethod>(false);
    std::string why;
    // With no mapping, WriteBlendFile returns false and explains in why that a method must run
    // first.
    EXPECT_FALSE(WriteBlendFile(frame(), 0.5, Path("none.obj"), why));
    EXPECT_NE(why.find("Run a method first"), std::string::npos);
}

}  // namespace
