// The exporters' files read back by independent readers (meshio and numpy from Debian's
// python3-meshio, and assimp) must show the counts that were written.
#include "io/export_writers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "io/io_test_util.h"
#include "mesh/mesh_patch.h"
#include "support/shapes.h"

namespace {

const char* Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Output of a command and its exit status.
std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return {"", -1};
    std::array<char, 256> buf;
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string ReadBack(const std::string& kind, const std::string& path) {
    const std::string script = std::string(KELVARINO_SOURCE_DIR) + "/tests/io/read_back.py";
    auto [out, status] =
        RunCommand(std::string(Python()) + " " + script + " " + kind + " '" + path + "' 2>&1");
    if (status == 77) return "missing";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The number after a label in assimp's report; -1 when absent.
int Field(const std::string& text, const char* label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + std::strlen(label));
}

std::string Counts(int points, int cells) {
    return "points=" + std::to_string(points) + " cells=" + std::to_string(cells);
}

class ExportWritersTest : public ScratchDirTest {
protected:
    std::string WriteWith(const std::string& name, const std::function<void(std::FILE*)>& write) {
        const std::string path = (m_dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f) {
            write(f);
            std::fclose(f);
        }
        return path;
    }
    void ExpectCounts(const std::string& kind, const std::string& path, int points, int cells) {
        const std::string got = ReadBack(kind, path);
        if (got == "missing") GTEST_SKIP() << "python3-meshio is not installed";
        EXPECT_EQ(got, Counts(points, cells)) << path;
    }
};

TEST_F(ExportWritersTest, PlyOfOneMeshIsValidAndKeepsNodeNumbers) {
    KMeshPatch mesh;
    shapes::MakeTwoTriangleStrip(mesh);
    const std::string path = WriteWith("strip.ply", [&](std::FILE* f) { WritePLY(f, mesh); });
    // The file numbers from 0; the nodes keep their own numbers, which feature points refer to.
    int k = 0;
    for (ZolObject* o : mesh.m_nodeList) EXPECT_EQ(static_cast<KMeshNode*>(o)->m_nIndex, ++k);
    ExpectCounts("mesh", path, 4, 2);

    // assimp as a second, unrelated reader of the same file.
    auto [out, status] = RunCommand("assimp info '" + path + "' 2>&1");
    if (status == 0) {
        EXPECT_EQ(Field(out, "Vertices:"), 4) << out;
        EXPECT_EQ(Field(out, "Faces:"), 2) << out;
    }
}

TEST_F(ExportWritersTest, PointFilesKeepEveryPoint) {
    KMeshPatch tetra, octa;
    shapes::MakeTetrahedron(tetra);
    shapes::MakeOctahedron(octa);
    const std::vector<KMeshPatch*> both = {&tetra, &octa};
    ExpectCounts("points", WriteWith("all.txt", [&](std::FILE* f) { WritePointList(f, both); }), 10, 0);
    ExpectCounts("points", WriteWith("last.asc", [&](std::FILE* f) { WritePointList(f, {&octa}); }), 6, 0);
    ExpectCounts("points", WriteWith("faces.txt", [&](std::FILE* f) { WriteFacePoints(f, octa); }), 8, 0);
    // Two bodies give two count-prefixed blocks; normals stay unit length.
    ExpectCounts("pwn", WriteWith("all.pwn", [&](std::FILE* f) { WritePWN(f, both); }), 10, 0);
}

TEST_F(ExportWritersTest, PwnRoundTripsThroughTheReader) {
    KMeshPatch octa, back;
    shapes::MakeOctahedron(octa);
    const std::string path = WriteWith("octa.pwn", [&](std::FILE* f) { WritePWN(f, {&octa}); });
    ASSERT_TRUE(back.InputPWNFile(path.c_str()));
    ASSERT_EQ(back.GetNodeCount(), octa.GetNodeCount());
    auto a = octa.m_nodeList.begin();
    for (ZolObject* o : back.m_nodeList) {
        auto* n = static_cast<KMeshNode*>(o);
        auto* m = static_cast<KMeshNode*>(*a);
        ++a;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(n->m_coord[i], m->m_coord[i], 1e-6);
            EXPECT_NEAR(n->m_normal[i], m->m_normal[i], 1e-6);
        }
    }
}

// The dual of a closed mesh has a vertex per face and a polygon per node; around each node the
// polygon visits every face once.
TEST_F(ExportWritersTest, DualMeshOfClosedMeshes) {
    struct Case {
        const char* name;
        void (*make)(KMeshPatch&);
    };
    for (const Case& c : {Case{"tetra", shapes::MakeTetrahedron}, Case{"octa", shapes::MakeOctahedron}}) {
        SCOPED_TRACE(c.name);
        KMeshPatch mesh;
        c.make(mesh);
        bool ok = false;
        const std::string path =
            WriteWith(std::string(c.name) + "_dual.obj", [&](std::FILE* f) { ok = WriteDualMesh(f, mesh); });
        EXPECT_TRUE(ok);
        ExpectCounts("mesh", path, mesh.GetFaceCount(), mesh.GetNodeCount());
        // Every polygon lists as many faces as its node has.
        std::FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[256];
        auto node = mesh.m_nodeList.begin();
        while (std::fgets(line, sizeof line, f)) {
            if (line[0] != 'f') continue;
            int words = 0;
            for (char* t = std::strtok(line + 1, " \n"); t; t = std::strtok(nullptr, " \n")) ++words;
            EXPECT_EQ(words, static_cast<KMeshNode*>(*node)->m_faceList.GetCount());
            ++node;
        }
        std::fclose(f);
    }
}

}  // namespace
