#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app_fixture.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

// Every sample pair, as a user brings it in (two models and two feature point files dropped on
// the window), gives two ready tables with the same slots, and exporting writes the tables and the
// models back the way they were read.
TEST_F(AppTest, SamplePairsLoadAndExportUnchanged) {
    const std::filesystem::path samples = KELVARINO_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample pairs";
    int pairs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        const std::filesystem::path d = entry.path();
        if (!std::filesystem::exists(d / "model1.obj")) continue;
        SCOPED_TRACE(d.filename().string());
        ++pairs;
        app_.reset();
        app_ = std::make_unique<CKelvarinoApp>(host_, nullptr);
        app_->DropFiles({(d / "model1.obj").string(), (d / "model2.obj").string(),
                         (d / "model1.fpt").string(), (d / "model2.fpt").string()});
        ASSERT_EQ(frame().m_featurePointState, 2);
        int index[2][kFeatureSlotNum];
        for (int m = 0; m < 2; ++m) {
            EXPECT_EQ(BuildFeatureNodeIndexArray(frame().m_featurePoints[m], index[m]), 0);
            EXPECT_EQ(mesh(m).CountBoundaryEdges(), 0);
        }
        for (int k = 0; k < kFeatureSlotNum; ++k) EXPECT_EQ(index[0][k] == -1, index[1][k] == -1) << k;

        host_.QueueAnswer(Path("out.fpt"));
        app_->Execute(ID_EXPORT_FEATURE_POINTS);
        host_.QueueAnswer(Path("out.obj"));
        app_->Execute(ID_EXPORT_OBJ);
        for (int m = 0; m < 2; ++m) {
            const std::string suffix = m == 0 ? "" : "(2)";
            // The sample files list the used slots only; the export pads with NULL lines.
            std::vector<std::string> want = Lines((d / ("model" + std::to_string(m + 1) + ".fpt")).string());
            want.resize(kFeatureSlotNum, "NULL");
            EXPECT_EQ(Lines(Path("out" + suffix + ".fpt")), want);

            KMeshPatch back;
            ASSERT_TRUE(back.InputOBJFile(Path("out" + suffix + ".obj").c_str()));
            EXPECT_EQ(back.GetNodeCount(), mesh(m).GetNodeCount());
            EXPECT_EQ(back.GetFaceCount(), mesh(m).GetFaceCount());
            EXPECT_EQ(back.GetEdgeCount(), mesh(m).GetEdgeCount());
        }
        EXPECT_TRUE(host_.m_messages.empty());
    }
    EXPECT_GT(pairs, 0);
}
