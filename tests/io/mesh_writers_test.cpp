/*
 * Writes a small mesh to an OBJ file, reads it back with a minimal line parser, and checks that
 * vertices, faces and the mesh's own node numbering agree with the file. It also checks that an
 * unwritable path is reported as a failure. The last test covers the two path helpers,
 * SecondModelPath and HasExtension, on fixed examples. ParseObj keeps only vertex and face lines,
 * so nothing is checked about any other record kind in the file.
 */
#include "io/mesh_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/shapes.h"

namespace {

namespace fs = std::filesystem;

// Vertex coordinates and face index lists in file order; faceLines keeps each face line's raw text
// so its exact spacing can be checked.
struct ObjContent {
    std::vector<std::vector<double>> v;
    std::vector<std::vector<int>> f;
    std::vector<std::string> faceLines;
};

ObjContent ParseObj(const std::string& path) {
    ObjContent obj;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "v") {
            std::vector<double> p(3);
            s >> p[0] >> p[1] >> p[2];
            obj.v.push_back(p);
        } else if (tag == "f") {
            std::vector<int> corners;
            // Reads integers until extraction fails, so the blank after the last index ends the
            // list without adding a value.
            for (int i; s >> i;) corners.push_back(i);
            obj.f.push_back(corners);
            obj.faceLines.push_back(line);
        }
    }
    return obj;
}

}  // namespace

// The file's faces, resolved through its vertex lines, are the mesh's faces, and the mesh now
// carries the file's numbering even when its indices were scrambled before.
TEST(MeshWriters, ObjMatchesTheMeshAndRenumbersIt) {
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 1, 0.1);
    // Maps index k to 1000 - k, e.g. 1 to 999, so the loop below only passes if writing assigns
    // fresh indices 1..N in list order.
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) n->m_nIndex = 1000 - n->m_nIndex;
    // The head node is written first, so this value surfaces as obj.v[0][0].
    static_cast<KMeshNode*>(mesh.m_nodeList.GetHead())->m_coord[0] = 0.1234567891;

    const fs::path path = fs::temp_directory_path() / "kelvarino_writer_test.obj";
    ASSERT_TRUE(WriteOBJFile(path.string().c_str(), mesh));
    const ObjContent obj = ParseObj(path.string());
    fs::remove(path);

    // ASSERT rather than EXPECT, because the loops below index obj.v and obj.f by mesh position.
    ASSERT_EQ(obj.v.size(), static_cast<size_t>(mesh.GetNodeCount()));
    ASSERT_EQ(obj.f.size(), static_cast<size_t>(mesh.GetFaceCount()));
    EXPECT_DOUBLE_EQ(obj.v[0][0], 0.123457);  // rounded to single precision, 6 decimals
    int k = 1;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        ASSERT_EQ(n->m_nIndex, k);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(obj.v[k - 1][i], n->m_coord[i], 1e-6);
        ++k;
    }
    int fi = 0;
    for (KMeshFace* face : Items<KMeshFace>(mesh.m_faceList)) {
        ASSERT_EQ(obj.f[fi].size(), 3u);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(obj.f[fi][c], face->GetNode(c + 1)->m_nIndex);
        // "f", then each index followed by one blank.
        EXPECT_EQ(obj.faceLines[fi], "f " + std::to_string(obj.f[fi][0]) + " " +
                                         std::to_string(obj.f[fi][1]) + " " + std::to_string(obj.f[fi][2]) +
                                         " ");
        ++fi;
    }
}

TEST(MeshWriters, UnwritablePathFails) {
    KMeshPatch mesh;
    shapes::MakeTetrahedron(mesh);
    const fs::path path = fs::temp_directory_path() / "kelvarino_no_such_dir" / "x.obj";
    EXPECT_FALSE(WriteOBJFile(path.string().c_str(), mesh));
}

TEST(MeshWriters, PathHelpers) {
    // A dot inside a directory name is left alone; a name with no dot at all gets the marker in
    // front.
    EXPECT_EQ(SecondModelPath("a.obj"), "a(2).obj");
    EXPECT_EQ(SecondModelPath("/tmp/x.y/pts.fpt"), "/tmp/x.y/pts(2).fpt");
    EXPECT_EQ(SecondModelPath("ab"), "(2)ab");

    struct Case {
        const char* path;
        const char* ext;
        bool match;
    };
    const Case cases[] = {{"a.obj", "obj", true},   {"A.OBJ", "obj", true},
                          {"a.Fpt", "fpt", true},   {"a.obj.txt", "obj", false},
                          {"a.objx", "obj", false}, {"dir.obj/file", "obj", false},
                          {"noext", "obj", false},  {"a.", "obj", false}};
    for (const Case& c : cases) EXPECT_EQ(HasExtension(c.path, c.ext), c.match) << c.path;
}
