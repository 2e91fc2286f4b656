// Every fuzz seed and every input the fuzzers once crashed on goes through its reader again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "io/feature_points.h"
#include "io/io_test_util.h"
#include "io/mesh_check.h"
#include "io/seed_normals.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "pointset/ldi_solid.h"

namespace {

// Folder name under fuzz/corpus and fuzz/regressions -> what reads it.
bool ReadAs(const std::string& kind, KMeshPatch& mesh, const char* path) {
    if (kind == "off") return mesh.InputOFFFile(path);
    if (kind == "obj") return mesh.InputOBJFile(path);
    if (kind == "asc") return mesh.InputASCFile(path);
    if (kind == "bsf") return mesh.InputBSFFile(path);
    if (kind == "pwn") return mesh.InputPWNFile(path);
    if (kind == "tmp") return mesh.InputBinaryFile(path);
    if (kind == "seed") {
        // Seed normals need points to land on.
        mesh.ClearAll();
        for (int i = 0; i < 27; ++i) mesh.AddNode(i % 3, (i / 3) % 3, i / 9);
        return ReadSeedNormals(mesh, path);
    }
    if (kind == "fpt") {
        // Feature points need a mesh to name: a fan of four triangles around one node.
        mesh.ClearAll();
        for (int i = 0; i < 6; ++i) mesh.AddNode(std::cos(i), std::sin(i), i % 2);
        const int tri[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
        const int counts[] = {3, 3, 3, 3};
        mesh.BuildTopology(tri, counts, 4);
        FeaturePointTable table;
        return ReadFeaturePointFile(path, mesh, table);
    }
    if (kind == "ldn") {
        // No mesh of its own: the point set the LDI import makes from it.
        LDISolidBody body;
        if (!ReadLDN(path, &body)) return false;
        std::vector<std::unique_ptr<KBody>> entities;
        KBody* points = ConvertToPointSet(&body, entities);
        return points && points->m_pPatch->GetNodeCount() == GetSampleCount(&body);
    }
    ADD_FAILURE() << "unknown reader folder " << kind;
    return false;
}

}  // namespace

TEST(FuzzInputs, SeedsAndRegressionsReadCleanly) {
    const std::filesystem::path root = std::filesystem::path(KELVARINO_SOURCE_DIR) / "fuzz";
    std::map<std::string, int> seen;
    for (const char* set : {"corpus", "regressions"}) {
        const std::filesystem::path dir = root / set;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& kindDir : std::filesystem::directory_iterator(dir)) {
            if (!kindDir.is_directory()) continue;
            const std::string kind = kindDir.path().filename().string();
            for (const auto& file : std::filesystem::directory_iterator(kindDir.path())) {
                if (!file.is_regular_file()) continue;
                SCOPED_TRACE(file.path().string());
                KMeshPatch mesh;
                CaptureConsole([&] { ReadAs(kind, mesh, file.path().c_str()); });
                EXPECT_EQ(CheckMeshStructure(mesh), "");
                ++seen[kind];
            }
        }
    }
    if (seen.empty()) GTEST_SKIP() << "no fuzz inputs under " << root;
    for (const char* kind : {"off", "obj", "asc", "bsf", "pwn", "tmp", "seed", "fpt", "ldn"})
        EXPECT_GT(seen[kind], 0) << kind;
}
