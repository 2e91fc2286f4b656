#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/app_fixture.h"

namespace {

// Faces on the two sides of an edge that is not on the base domain share their patch colour.
int ColourSteps(const KMeshPatch& mesh) {
    int steps = 0;
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        if (!e->m_bBaseDomainEdge && e->m_pLeftFace && e->m_pRightFace &&
            e->m_pLeftFace->m_nRegion != e->m_pRightFace->m_nRegion)
            ++steps;
    return steps;
}

int ColouredFaces(const KMeshPatch& mesh) {
    int n = 0;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) n += f->m_nRegion >= 0 ? 1 : 0;
    return n;
}

}  // namespace

// The first run leaves nothing that breaks the next; the colours show the final patches and go
// with Clear; each run ends with the closing box and no failure box.
TEST_F(AppTest, OriginalClearOriginalCompletesOnEverySamplePair) {
    const std::filesystem::path samples = KELVARINO_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample pairs";
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        const std::filesystem::path d = entry.path();
        if (!std::filesystem::exists(d / "model1.obj")) continue;
        SCOPED_TRACE(d.filename().string());
        app_.reset();
        host_.m_messages.clear();
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        app_->DropFiles({(d / "model1.obj").string(), (d / "model2.obj").string(),
                         (d / "model1.fpt").string(), (d / "model2.fpt").string()});
        for (int id : {ID_CROSSPARAM_ORIGINAL, ID_CROSSPARAM_CLEAR, ID_CROSSPARAM_ORIGINAL}) {
            app_->Execute(id);
            for (int m = 0; m < 2; ++m) {
                if (id == ID_CROSSPARAM_CLEAR) {
                    EXPECT_EQ(ColouredFaces(mesh(m)), 0) << "model " << m + 1;
                } else {
                    EXPECT_EQ(ColourSteps(mesh(m)), 0) << "model " << m + 1;
                    EXPECT_EQ(ColouredFaces(mesh(m)), mesh(m).GetFaceCount()) << "model " << m + 1;
                }
            }
            if (id != ID_CROSSPARAM_ORIGINAL) continue;
            const RunReport& r = frame().Method("original")->LastReport();
            EXPECT_EQ(r.status, RunReport::Status::Completed) << r.failure;
            // A warning about the map may follow the closing box: no failure box.
            std::vector<std::string> boxes;
            for (const std::string& m : host_.m_messages)
                if (m.rfind("Warning: ", 0) != 0) boxes.push_back(m);
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().rfind("End of Cross-Parameterization: ", 0), 0u);
        }
        EXPECT_EQ(std::count_if(host_.m_messages.begin(), host_.m_messages.end(),
                                [](const std::string& m) { return m.rfind("Warning: ", 0) != 0; }),
                  2);
    }
}
