#pragma once
// A headless application over a scratch folder, with model files written from meshes built in
// code.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/headless_host.h"
#include "io/mesh_writers.h"
#include "support/shapes.h"

// A PWN point cloud of three points with their normals.
inline constexpr const char* kPointsPwn = "3\n0 0 0\n1 0 0\n0 2 0\n0 0 1\n0 0 1\n0 0 1\n";

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() /
            ("kelvarino_app_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        app_ = std::make_unique<CKelvarinoApp>(host_, Path("unit.ini").c_str());
    }
    void TearDown() override {
        app_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteText(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }

    // An OBJ file of a mesh built by make.
    template <class Make>
    std::string WriteModel(const std::string& name, Make make) const {
        KMeshPatch mesh;
        make(mesh);
        EXPECT_TRUE(WriteOBJFile(Path(name).c_str(), mesh));
        return Path(name);
    }

    // Model 1 a tetrahedron, model 2 an octahedron.
    void LoadTwoModels() {
        frame().LoadModel(WriteModel("tetra.obj", shapes::MakeTetrahedron));
        frame().LoadModel(WriteModel("octa.obj", shapes::MakeOctahedron));
        ASSERT_EQ(doc().GetBodyCount(), 2);
    }

    CMainFrame& frame() { return app_->m_frame; }
    CKelvarinoDoc& doc() { return app_->m_doc; }
    KMeshPatch& mesh(int model) { return *doc().m_entityList[model]->m_pPatch; }

    std::filesystem::path dir_;
    HeadlessHost host_{nullptr};
    std::unique_ptr<CKelvarinoApp> app_;
};
