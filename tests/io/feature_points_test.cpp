/*
 * Tests the feature point table against meshes built by the shapes helpers: snapping a barycentric
 * pick to a vertex, edge or face slot, reading and writing the slot file, refusing bad lines, and
 * building the vertex index array. FeaturePointFiles gives each test its own temporary folder,
 * made in SetUp and removed in TearDown, and Write puts file text there. At finds mesh elements by
 * their own m_nIndex, and Lines splits a written file so whole files can be compared.
 */
#include "io/feature_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/shapes.h"

namespace {

namespace fs = std::filesystem;

class FeaturePointFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name comes from the running test's name, so each test writes to a distinct
        // folder; TearDown removes it even after a failed ASSERT.
        dir_ =
            fs::temp_directory_path() /
            ("kelvarino_fpt_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        // Binary mode passes "\r\n", byte order marks and zero bytes through unchanged; the
        // temporary stream is closed at the end of the statement, before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path dir_;
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline drops the '\n', and a last line without one is still returned.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

template <class T>
T* At(const ZolObList& list, int index) {
    for (T* e : Items<T>(list))
        if (e->m_nIndex == index) return e;
    return nullptr;
}

void ExpectNear3(const double* a, const double* b, double tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "coordinate " << i;
}

}  // namespace

// Every face of a closed mesh, so that each edge is met once forward and once backward: the
// snapped point must keep the picked position (up to the dropped small weight) and land on the
// element the weights name.
TEST(FeaturePoint, SetFromBarycentricSnapsByPresentWeights) {
    struct Case {
        double w[3];
        int type;     // expected slot type
        int element;  // vertex: corner 1..3; edge: face edge 1..3
    };
    // Small weights count as absent: with {0.004, 0.004, 0.992} two are dropped and the point
    // snaps to corner 3, while {0.005, 0.005, 0.99} stays a face point. With {0.003, 0.5, 0.497}
    // only the first is dropped, so the point lands on edge 2, which runs from corner 2 to corner
    // 3.
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, 0, 1},     {{0.004, 0.004, 0.992}, 0, 3}, {{0.0, 0.0, 0.0}, 0, 3},
        {{0.001, 0.7, 0.001}, 0, 2}, {{0.003, 0.5, 0.497}, 1, 2},   {{0.6, 0.0, 0.4}, 1, 3},
        {{0.25, 0.75, 0.0}, 1, 1},   {{0.2, 0.3, 0.5}, 2, 0},       {{0.005, 0.005, 0.99}, 2, 0},
    };
    KMeshPatch mesh;
    shapes::MakeTetrahedron(mesh);
    // On a closed tetrahedron each edge belongs to two faces, so some faces run an edge against
    // its own direction.
    for (KMeshFace* face : Items<KMeshFace>(mesh.m_faceList)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "face " << face->m_nIndex << " weights " << c.w[0] << " "
                                              << c.w[1] << " " << c.w[2]);
            FeaturePoint fp;
            fp.SetFromBarycentric(c.w[0], c.w[1], c.w[2], face);
            ASSERT_EQ(fp.type, c.type);
            if (c.type == 0) {
                EXPECT_EQ(fp.node, face->GetNode(c.element));
                EXPECT_EQ(fp.edgeNode, nullptr);
            } else if (c.type == 1) {
                // b is the next corner in cyclic order: element 3 gives a = 3 and b = 1, the edge
                // closing back to corner 1.
                const int a = c.element, b = c.element % 3 + 1;
                KMeshEdge* edge = fp.edgeNode->m_pEdge;
                ASSERT_EQ(edge, face->GetEdge(c.element));
                // m_t is the weight of the edge's end node, unchanged.
                const double endWeight = edge->m_pEndNode == face->GetNode(b) ? c.w[b - 1] : c.w[a - 1];
                EXPECT_EQ(fp.edgeNode->m_t, endWeight);
                double p[3], want[3];
                ASSERT_TRUE(fp.GetPosition(p[0], p[1], p[2]));
                // The two kept weights are renormalised: for {0.003, 0.5, 0.497}, wa = 0.5 /
                // 0.997, about 0.5015. The 0.01 tolerance covers the dropped weight.
                const double wa = c.w[a - 1] / (c.w[a - 1] + c.w[b - 1]);
                for (int i = 0; i < 3; ++i)
                    want[i] = wa * face->GetNode(a)->m_coord[i] + (1 - wa) * face->GetNode(b)->m_coord[i];
                ExpectNear3(p, want, 0.01);
            } else {
                EXPECT_EQ(fp.faceNode->m_pFace, face);
                // A face point keeps the weights exactly as given, with no renormalisation.
                for (int i = 0; i < 3; ++i) EXPECT_EQ(fp.faceNode->m_bary[i], c.w[i]);
            }
        }
    }
}

TEST(FeaturePoint, ResetAndNullFaceLeaveAnEmptySlot) {
    KMeshPatch mesh;
    shapes::MakeTetrahedron(mesh);
    FeaturePoint fp;
    fp.SetFromBarycentric(0.2, 0.3, 0.5, static_cast<KMeshFace*>(mesh.m_faceList.GetHead()));
    ASSERT_EQ(fp.type, 2);
    // A null face empties the slot.
    fp.SetFromBarycentric(0.2, 0.3, 0.5, nullptr);  // replaces (and frees) the face point
    EXPECT_TRUE(fp.IsEmpty());
    EXPECT_EQ(fp.faceNode, nullptr);
    // The value 7 detects whether GetPosition writes to its outputs on an empty slot.
    double x = 7, y = 7, z = 7;
    EXPECT_FALSE(fp.GetPosition(x, y, z));
    EXPECT_EQ(x, 7);
}

// Face points are made on triangles only: on a quad, "w2 absent" would name the edge from corner 3
// to corner 4 as if it closed back to corner 1.
TEST_F(FeaturePointFiles, FacePointOnAQuadIsRefused) {
    KMeshPatch mesh;
    mesh.AddNode(0, 0, 0);
    mesh.AddNode(1, 0, 0);
    mesh.AddNode(1, 1, 0);
    mesh.AddNode(0, 1, 0);
    const int corners[] = {0, 1, 2, 3}, counts[] = {4};
    mesh.BuildTopology(corners, counts, 1);
    FeaturePoint fp;
    // With w2 = 0.001 the point would snap to an edge, which on a quad would be the wrong one, so
    // the slot stays empty.
    fp.SetFromBarycentric(0.5, 0.001, 0.5, static_cast<KMeshFace*>(mesh.m_faceList.GetHead()));
    EXPECT_TRUE(fp.IsEmpty());
    FeaturePointTable table;
    FeaturePointReadResult r;
    ::testing::internal::CaptureStdout();
    // The read returns true even when every line is rejected. false is kept for a file that cannot
    // be opened.
    ASSERT_TRUE(ReadFeaturePointFile(Write("quad.fpt", "f 1 0.5 0.001 0.5\n").c_str(), mesh, table, &r));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("face is not a triangle"), std::string::npos);
    EXPECT_EQ(r.slotsSet, 0);
    EXPECT_EQ(r.rejectedLines, 1);
    EXPECT_TRUE(table[0].IsEmpty());
}

TEST_F(FeaturePointFiles, ThreeLineFileFillsSlotsZeroAndTwo) {
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 1);
    FeaturePointTable table;
    std::vector<int> set;
    // "n 5" names node 5, "NULL" keeps slot 1 empty, and "e 12 0.25" puts a point on edge 12. The
    // callback is called only for slots that were filled.
    std::FILE* f = std::fopen(Write("a.fpt", "n 5\nNULL\ne 12 0.25\n").c_str(), "r");
    ASSERT_NE(f, nullptr);
    FeaturePointReadResult r = ReadFeaturePoints(f, mesh, table, [&](int k) { set.push_back(k); });
    std::fclose(f);

    EXPECT_EQ(set, (std::vector<int>{0, 2}));
    EXPECT_EQ(r.slotsSet, 2);
    EXPECT_EQ(r.rejectedLines, 0);
    KMeshNode* n5 = At<KMeshNode>(mesh.m_nodeList, 5);
    EXPECT_EQ(table[0].type, 0);
    EXPECT_EQ(table[0].node, n5);
    // Reading also marks the node with its slot number and sets its included flag.
    EXPECT_EQ(n5->m_nFeatureIndex, 0);
    EXPECT_EQ(n5->m_bIncluded, 1);
    EXPECT_TRUE(table[1].IsEmpty());
    ASSERT_EQ(table[2].type, 1);
    EXPECT_EQ(table[2].edgeNode->m_pEdge, At<KMeshEdge>(mesh.m_edgeList, 12));
    // The parameter comes back from text, so it is compared with a tolerance.
    EXPECT_NEAR(table[2].edgeNode->m_t, 0.25, 1e-7);
    for (int k = 3; k < kFeatureSlotNum; ++k) EXPECT_TRUE(table[k].IsEmpty());
}

// Write a table holding every kind of slot, read it back: the same elements, the weights to the
// precision of the file, and every file has exactly 70 lines.
TEST_F(FeaturePointFiles, WrittenTableReadsBackTheSame) {
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 2);
    FeaturePointTable table;
    table[0].SetVertex(At<KMeshNode>(mesh.m_nodeList, 1));
    table[3].SetVertex(At<KMeshNode>(mesh.m_nodeList, 162));
    auto* en = new BRV_ATTRIB_EDGENODE;
    en->m_pEdge = At<KMeshEdge>(mesh.m_edgeList, 77);
    en->m_t = 0.123456789;
    table[4].SetEdgePoint(en);
    table[10].SetFromBarycentric(0.2, 0.33333333, 0.46666667, At<KMeshFace>(mesh.m_faceList, 300));
    // These weights drop the zero third weight and snap to an edge, so slot 69 holds an edge
    // point, not a face point.
    table[69].SetFromBarycentric(0.6, 0.4, 0.0, At<KMeshFace>(mesh.m_faceList, 1));
    ASSERT_EQ(table[10].type, 2);
    ASSERT_EQ(table[69].type, 1);

    const std::string path = (dir_ / "round.fpt").string();
    ASSERT_TRUE(WriteFeaturePointFile(path.c_str(), table));
    const std::vector<std::string> lines = Lines(path);
    // Empty slots are written as "NULL", so the file has one line per slot.
    ASSERT_EQ(lines.size(), 70u);
    EXPECT_EQ(lines[0], "n 1");
    EXPECT_EQ(lines[1], "NULL");
    EXPECT_EQ(lines[4].substr(0, 5), "e 77 ");

    FeaturePointTable back;
    FeaturePointReadResult r;
    ASSERT_TRUE(ReadFeaturePointFile(path.c_str(), mesh, back, &r));
    // Five slots were filled: 0, 3, 4, 10 and 69.
    EXPECT_EQ(r.slotsSet, 5);
    EXPECT_EQ(r.rejectedLines, 0);
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(back[k].type, table[k].type);
        EXPECT_EQ(back[k].node, table[k].node);
        if (table[k].type == 1) {
            EXPECT_EQ(back[k].edgeNode->m_pEdge, table[k].edgeNode->m_pEdge);
            // The file stores weights to limited precision, so read-back values match only to
            // about 1e-6.
            EXPECT_NEAR(back[k].edgeNode->m_t, table[k].edgeNode->m_t, 1e-6);
        }
        if (table[k].type == 2) {
            EXPECT_EQ(back[k].faceNode->m_pFace, table[k].faceNode->m_pFace);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[k].faceNode->m_bary[i], table[k].faceNode->m_bary[i], 1e-6);
        }
    }

    // Written again, the file is unchanged.
    const std::string again = (dir_ / "again.fpt").string();
    ASSERT_TRUE(WriteFeaturePointFile(again.c_str(), back));
    // After one trip through the file, writing again gives the same text.
    EXPECT_EQ(Lines(again), lines);
}

// Files that do not fit the mesh or the format: the slot stays empty, the line is counted as
// rejected (and reported), nothing else is disturbed and nothing crashes.
TEST_F(FeaturePointFiles, BadLinesLeaveTheirSlotEmpty) {
    struct Case {
        const char* name;
        std::string content;
        int slotsSet;
        int rejected;
    };
    // The explicit length keeps the embedded zero bytes. The single newline splits the data into
    // two lines, and both are rejected.
    const std::string binary(
        "\x7f"
        "ELF\x01\x00\xff\xfe n 3\n\x00\x00",
        16);
    // Sums are checked with a tolerance: 0.333333 three times gives 0.999999 and is accepted,
    // while 0.2 + 0.3 + 0.4 is not. In "truncated lines" the last line, "n 4", has no newline but
    // still fills a slot. Blank and "NULL" lines fill nothing and are not counted as rejected.
    const Case cases[] = {
        {"vertex out of range", "n 43\nn 0\nn -3\n43\n0\n", 0, 5},
        {"edge out of range", "e 121 0.5\ne 0 0.5\n", 0, 2},
        {"edge parameter outside", "e 3 1.5\ne 3 -0.1\ne 3 nan\ne 3 inf\ne 3 1e1\ne 3 0x1p1\ne 3 +1.0000002\n", 0, 7},
        {"face weight outside", "f 2 -0.1 0.6 0.5\nf 2 1.5 -0.25 -0.25\nf 2 nan 0.5 0.5\n", 0, 3},
        {"face weights not summing to 1", "f 2 0.2 0.3 0.4\nf 2 0.5 0.5 0.5\nf 2 0 0 0\n", 0, 3},
        {"face weights as written", "f 2 0.333333 0.333333 0.333333\nf 2 0.2 0.3 0.5\n", 2, 0},
        {"byte order mark", "\xEF\xBB\xBFn 2\nn 3\n", 2, 0},
        {"face out of range", "f 81 0.2 0.3 0.5\nf -1 0.2 0.3 0.5\n", 0, 2},
        {"truncated lines", "n\ne 3\nf 2 0.2 0.3\nn 4", 1, 3},
        {"garbage", "hello world\nx 1 2\nN 5\n", 0, 3},
        {"number overflow", "n 99999999999999999999\n", 0, 1},
        {"binary", binary, 0, 2},
        {"empty and NULL lines", "\nNULL\n   \nn 2\n", 1, 0},
        {"windows line ends", "n 1\r\nNULL\r\ne 3 0.5\r\n", 2, 0},
        {"empty file", "", 0, 0},
    };
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 1);  // 42 nodes, 120 edges, 80 faces
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeaturePointTable table;
        // The stale slot 60 must be cleared by the read, or filled would exceed slotsSet.
        table[60].SetVertex(At<KMeshNode>(mesh.m_nodeList, 9));  // stale content is reset
        FeaturePointReadResult r;
        ASSERT_TRUE(ReadFeaturePointFile(Write("bad.fpt", c.content).c_str(), mesh, table, &r));
        EXPECT_EQ(r.slotsSet, c.slotsSet);
        EXPECT_EQ(r.rejectedLines, c.rejected);
        // No case has more lines than there are slots.
        EXPECT_FALSE(r.extraLines);
        int filled = 0;
        for (const FeaturePoint& fp : table) {
            filled += fp.IsEmpty() ? 0 : 1;
            double x, y, z;
            if (!fp.IsEmpty()) {
                // Every filled slot must give a position.
                EXPECT_TRUE(fp.GetPosition(x, y, z));
            }
        }
        EXPECT_EQ(filled, c.slotsSet);
    }
}

TEST_F(FeaturePointFiles, OnlyTheFirstSeventyLinesAreUsed) {
    KMeshPatch mesh;
    shapes::MakeIcosphere(mesh, 2);
    std::string content;
    for (int v = 1; v <= 75; ++v) content += "n " + std::to_string(v) + "\n";
    // A line far longer than the format allows still counts as one line.
    content = "n 100" + std::string(1000, ' ') + "junk\n" + content;
    FeaturePointTable table;
    FeaturePointReadResult r;
    ASSERT_TRUE(ReadFeaturePointFile(Write("long.fpt", content).c_str(), mesh, table, &r));
    EXPECT_EQ(r.slotsSet, 70);
    EXPECT_TRUE(r.extraLines);
    EXPECT_EQ(table[0].node, At<KMeshNode>(mesh.m_nodeList, 100));
    EXPECT_EQ(table[69].node, At<KMeshNode>(mesh.m_nodeList, 69));
    // Node 70 was named only past the 70th line, so it keeps feature index -1.
    EXPECT_EQ(At<KMeshNode>(mesh.m_nodeList, 70)->m_nFeatureIndex, -1);
}

TEST_F(FeaturePointFiles, MissingFileChangesNothing) {
    KMeshPatch mesh;
    shapes::MakeTetrahedron(mesh);
    FeaturePointTable table;
    table[2].SetVertex(static_cast<KMeshNode*>(mesh.m_nodeList.GetHead()));
    // A file that cannot be opened leaves the table as it was: slot 2 still holds its vertex.
    EXPECT_FALSE(ReadFeaturePointFile((dir_ / "none.fpt").string().c_str(), mesh, table));
    EXPECT_EQ(table[2].type, 0);
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(WriteFeaturePointFile((dir_ / "no" / "dir.fpt").string().c_str(), table));
}

TEST(FeaturePoint, IndexArrayNamesVertexSlotsOnly) {
    KMeshPatch mesh;
    shapes::MakeOctahedron(mesh);
    FeaturePointTable table;
    table[0].SetVertex(At<KMeshNode>(mesh.m_nodeList, 6));
    table[5].SetVertex(At<KMeshNode>(mesh.m_nodeList, 2));
    table[7].SetFromBarycentric(0.3, 0.3, 0.4, At<KMeshFace>(mesh.m_faceList, 1));
    int indices[kFeatureSlotNum];
    EXPECT_EQ(BuildFeatureNodeIndexArray(table, indices), 1);
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        // Only vertex slots give a node number. All other slots, including the face point in slot
        // 7, give -1.
        const int want = k == 0 ? 6 : k == 5 ? 2 : -1;
        EXPECT_EQ(indices[k], want) << "slot " << k;
    }
}
