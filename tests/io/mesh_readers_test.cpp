/*
 * Tests the KMeshPatch readers for OFF, OBJ, ASC, BSF, PWN and raw float files. Each test writes
 * small content into the per-test scratch folder, calls a reader, usually through a member
 * pointer, and checks node, edge and face counts, coordinates, console WARNING or ERROR lines, and
 * user notifications. After each hostile case the mesh must also pass CheckMeshStructure. Tests
 * that install a notify handler clear it again before returning, because the handler captures a
 * local vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "io/io_test_util.h"
#include "io/mesh_check.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"

namespace {

// Corner node indices (1-based) of a face in order.
std::vector<int> Corners(const KMeshFace* f) {
    // GetNode is 1-based over m_nEdgeNum corners, so a triangle on nodes 1, 3, 4 gives {1, 3, 4}.
    std::vector<int> c;
    for (int k = 1; k <= f->m_nEdgeNum; ++k) c.push_back(f->GetNode(k)->m_nIndex);
    return c;
}

// Faces come back in list order, so faces[0] is the first face the reader built; the corner checks
// depend on that order.
std::vector<KMeshFace*> Faces(const KMeshPatch& m) {
    std::vector<KMeshFace*> out;
    for (KMeshFace* f : Items<KMeshFace>(m.m_faceList)) out.push_back(f);
    return out;
}

// Each int is narrowed to one byte, so 0xFF yields the byte FF. This builds binary records and
// headers byte by byte.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Unit square in the z = 0 plane: OFF indices 0 to 3 here become node indices 1 to 4 once read.
const char* kSquareNodes = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

// Gives every reader test a fresh scratch folder through ScratchDirTest.
class ReaderTest : public ScratchDirTest {};

}  // namespace

// ---- every reader: files that cannot be opened, hostile content ------------------------------

TEST_F(ReaderTest, MissingFileNotifiesAndLeavesMeshUntouched) {
    // All six readers share the signature bool(const char*), so one loop can drive each through a
    // member pointer.
    const MeshReader readers[] = {&KMeshPatch::InputOFFFile, &KMeshPatch::InputOBJFile,
                                  &KMeshPatch::InputASCFile, &KMeshPatch::InputBSFFile,
                                  &KMeshPatch::InputPWNFile, &KMeshPatch::InputBinaryFile};
    std::vector<std::string> notes;
    // Six readers, each failing twice (missing file and folder), must give exactly 12 notes, all
    // with the same text.
    SetUserNotifyHandler([&](const std::string& t) { notes.push_back(t); });
    const std::string missing = (m_dir / "absent.file").string();
    for (MeshReader reader : readers) {
        KMeshPatch mesh;
        // The node added beforehand shows that a failed open leaves the existing mesh alone: the
        // count stays 1.
        mesh.AddNode(1, 2, 3);
        EXPECT_FALSE((mesh.*reader)(missing.c_str()));
        EXPECT_EQ(mesh.GetNodeCount(), 1);
        // A folder opens but cannot be read: same answer.
        EXPECT_FALSE((mesh.*reader)(m_dir.string().c_str()));
        EXPECT_EQ(mesh.GetNodeCount(), 1);
    }
    // The handler refers to the local vector notes, so it must be removed before the test returns.
    SetUserNotifyHandler(nullptr);
    ASSERT_EQ(notes.size(), 12u);
    for (const std::string& n : notes) EXPECT_EQ(n, "Can not open the data file");
}

// Setting nodes or faces to -1 skips that check. The random garbage cases use it, because their
// counts depend on how the bytes happen to parse.
struct HostileCase {
    const char* name;
    MeshReader reader;
    std::string content;
    int nodes;    // expected node count
    int faces;    // expected face count
    bool warns;   // a WARNING or ERROR line is expected
    bool result;  // expected return value
};

TEST_F(ReaderTest, HostileInputsGiveConsistentMeshes) {
    // Short names for the six member pointers keep the table rows on one line each.
    const MeshReader off = &KMeshPatch::InputOFFFile, obj = &KMeshPatch::InputOBJFile,
                     asc = &KMeshPatch::InputASCFile, bsf = &KMeshPatch::InputBSFFile,
                     pwn = &KMeshPatch::InputPWNFile, tmp = &KMeshPatch::InputBinaryFile;
    const std::string sq = kSquareNodes;
    // Ten nodes around the unit circle (i * 0.6283 spans about one turn) and one 10-corner face. A
    // fan of n corners gives n - 2 triangles, so 10 corners give the 8 faces expected below, with
    // a warning.
    std::string decagon = "OFF\n10 1 0\n";
    for (int i = 0; i < 10; ++i)
        decagon += std::to_string(std::cos(i * 0.6283)) + " " + std::to_string(std::sin(i * 0.6283)) + " 0\n";
    decagon += "10 0 1 2 3 4 5 6 7 8 9\n";
    std::string garbage;
    // A fixed seed makes the 4000 garbage bytes the same on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>(rng()));
    // Three hundred spaces make a line far longer than usual, to check that a long line is still
    // read as one record and not split into two.
    const std::string longTail(300, ' ');
    const std::string longComment = std::string(1, '#').append(400, 'v').append("\n");
    // BSF data starts after a 256-byte header whose byte 3 selects the record type; setting it to
    // 2 turns the garbage into type-2 records. Type 2 uses 18-byte records, so (4000 - 256) / 18 =
    // 208 nodes are expected.
    std::string bsfHeader(256, '\0');
    std::string garbageBsf = garbage;
    garbageBsf[3] = 2;

    // Most readers return true even after warnings. Only too-short or unknown-type BSF files,
    // undecodable raw floats, and non-finite or oversized coordinates return false. A type-0 BSF
    // file with 3 * 12 + 5 data bytes yields 3 nodes and a warning for the 5 leftover bytes. A
    // 25-byte raw file yields two 12-byte records. OBJ 1e20 is finite even as a float yet refused,
    // so magnitude is bounded, not only finiteness.
    const std::vector<HostileCase> cases = {
        {"off empty", off, "", 0, 0, true, true},
        {"off header only", off, "OFF\n", 0, 0, true, true},
        {"off negative counts", off, "OFF\n-5 -3 0\n0 0 0\n", 0, 0, true, true},
        {"off absurd counts, truncated", off, "OFF\n2147483647 2147483647 0\n0 0 0\n1 1", 1, 0, true, true},
        {"off truncated faces", off, "OFF\n4 3 0\n" + sq + "3 0 1 2\n", 4, 1, true, true},
        {"off index outside", off, "OFF\n4 2 0\n" + sq + "3 0 1 4\n3 0 1 2\n", 4, 1, true, true},
        {"off negative index", off, "OFF\n4 2 0\n" + sq + "3 0 -1 2\n3 0 1 2\n", 4, 1, true, true},
        {"off repeated corner", off, "OFF\n4 2 0\n" + sq + "3 0 0 1\n3 0 1 2\n", 4, 1, true, true},
        {"off short record", off, "OFF\n4 2 0\n" + sq + "4 0 1 2\n3 0 2 3\n", 4, 1, true, true},
        {"off absurd corner count", off, "OFF\n4 2 0\n" + sq + "2000000000 0 1 2\n3 0 2 3\n", 4, 1, true,
         true},
        {"off counts too big for int", off, "OFF\n99999999999 1 0\n", 0, 0, true, true},
        {"off two-corner record skipped", off, "OFF\n4 2 0\n" + sq + "2 0 1\n3 0 2 3\n", 4, 1, true, true},
        {"off more than 8 corners fanned", off, decagon, 10, 8, true, true},
        {"off long face line", off, "OFF\n4 2 0\n" + sq + "3 0 1 2" + longTail + "9 9\n3 0 2 3\n", 4, 2,
         false, true},
        {"off comments and colours", off,
         "# made elsewhere\nCOFF\n4 2 0\n0 0 0 255 0 0 255\n1 0 0 1 2 3 4 # red\n1 1 0 0 0 0 0\n"
         "0 1 0 9 9 9 9\n# faces\n\n3 0 1 2 7\n3 0 2 3\n",
         4, 2, false, true},
        {"off garbage", off, garbage, -1, -1, true, true},
        {"off garbage after header", off, "OFF\n3 1 0\n" + garbage, -1, -1, true, true},

        {"obj empty", obj, "", 0, 0, false, true},
        {"obj index zero and too large", obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\nf 1 2 4\nf 1 2 3\n", 3, 1,
         true, true},
        {"obj relative indices", obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n", 3, 0, true, true},
        {"obj too few words", obj, "v 0 0 0\nv 1 0 0\nf 1 2\nf\n", 2, 0, true, true},
        {"obj repeated corner", obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 1 2\nf 1 2 3\n", 3, 1, true, true},
        {"obj word without number", obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 abc 3\nf /2 1 3\n", 3, 0, true,
         true},
        {"obj index overflow", obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 99999999999 2 3\n", 3, 0, true, true},
        {"obj short vertex", obj, "v 1 2\nv\nv 0 1 0\n", 3, 0, true, true},
        {"obj long lines", obj,
         longComment + "v 0 0 0\nv 1 0 0" + longTail + "7\nv 0 1 0\nf 1 2 3" + longTail + "\n", 3, 1, false,
         true},
        {"obj crlf and tabs", obj, "v\t0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\tf 1 2 3\r\n", 3, 1, false, true},
        {"obj similar keywords", obj, "vn 0 0 1\nvt 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\nfo 1 2 3\nf 1 2 3\n", 3,
         1, false, true},
        {"obj garbage", obj, garbage, -1, -1, false, true},

        {"asc mixed lines", asc, "1 2 3\n4 5\nabc\n7 8 9 10\n\n+1 -2 .5", 3, 0, false, true},
        {"asc long line", asc, "1 2 3" + longTail + "4 5 6\n7 8 9\n", 2, 0, false, true},
        {"asc garbage", asc, garbage, -1, 0, false, true},

        {"bsf too short", bsf, Bytes({0, 0}), 0, 0, true, false},
        {"bsf unknown type", bsf, Bytes({0, 0, 0, 5}) + std::string(300, '\1'), 0, 0, true, false},
        {"bsf header incomplete", bsf, std::string(100, '\0'), 0, 0, false, true},
        {"bsf trailing bytes", bsf, bsfHeader + std::string(12 * 3 + 5, '\0'), 3, 0, true, true},
        {"bsf garbage of type 2", bsf, garbageBsf, (4000 - 256) / 18, 0, false, true},

        {"pwn negative count", pwn, "-3\n", 0, 0, true, true},
        {"pwn no count", pwn, "x\n", 0, 0, true, true},
        {"pwn absurd count", pwn, "2147483647\n1 2 3\n", 1, 0, true, true},
        {"pwn missing normal", pwn, "2\n0 0 0\n1 1 1\n0 0 1\n", 2, 0, true, true},
        {"pwn garbage", pwn, garbage, -1, 0, true, true},

        {"tmp empty", tmp, "", 0, 0, false, true},
        {"tmp partial record", tmp, std::string(25, '\0'), 2, 0, true, true},
        // Random bytes read as floats hold NaNs: the file is refused rather than half read.
        {"tmp garbage", tmp, garbage, 0, 0, true, false},

        // Nothing non-finite or absurdly large enters a mesh: the whole file is refused.
        {"obj nan", obj, "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", 0, 0, true, false},
        {"obj inf", obj, "v 0 0 0\nv 1 0 0\nv 0 -inf 0\nf 1 2 3\n", 0, 0, true, false},
        {"obj beyond float", obj, "v 0 0 0\nv 1e300 0 0\nv 0 1 0\nf 1 2 3\n", 0, 0, true, false},
        {"obj absurdly large", obj, "v 0 0 0\nv 1e20 0 0\nv 0 1 0\nf 1 2 3\n", 0, 0, true, false},
        {"off nan", off, "OFF\n3 1 0\n0 0 0\nNaN 0 0\n0 1 0\n3 0 1 2\n", 0, 0, true, false},
        {"asc inf", asc, "1 2 3\ninf 0 0\n", 0, 0, true, false},
        {"pwn nan normal", pwn, "1\n0 0 0\nnan 0 1\n", 0, 0, true, false},
        {"tmp inf record", tmp, Bytes({0, 0, 0x80, 0x7f}) + std::string(8, '\0'), 0, 0, true, false},
        // A UTF-8 byte order mark is not part of the first line.
        {"obj byte order mark", obj, "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, 1, false, true},
        {"off byte order mark", off, "\xEF\xBB\xBFOFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, 1, false,
         true},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("input.dat", c.content);
        // The placeholder node is not counted in the expected values: any read of an opened file,
        // even one that is refused, must drop it.
        KMeshPatch mesh;
        mesh.AddNode(5, 5, 5);  // replaced by any read of an opened file
        bool result = false;
        // The console output is captured so the presence of a WARNING or ERROR line can be
        // compared with the case's warns flag.
        std::string out = CaptureConsole([&] { result = (mesh.*c.reader)(path.c_str()); });
        EXPECT_EQ(result, c.result);
        const bool warned =
            out.find("WARNING: ") != std::string::npos || out.find("ERROR: ") != std::string::npos;
        if (c.nodes >= 0) {  // a case whose outcome is known
            EXPECT_EQ(mesh.GetNodeCount(), c.nodes);
            EXPECT_EQ(warned, c.warns) << out;
        }
        // The face check is separate from the node check because ASC and PWN garbage have a known
        // face count of 0 but an unknown node count.
        if (c.faces >= 0) {
            EXPECT_EQ(mesh.GetFaceCount(), c.faces);
        }
        // The structure check runs for every case, garbage included, since even a partly read file
        // must leave consistent links.
        EXPECT_EQ(CheckMeshStructure(mesh), "");
        // The mesh stays usable: a second read into it works the same way.
        CaptureConsole([&] { (mesh.*c.reader)(path.c_str()); });
        // The second read's return value is not checked; only the structure after it matters here.
        EXPECT_EQ(CheckMeshStructure(mesh), "");
    }
}

// ---- OFF ---------------------------------------------------------------------------------------

TEST_F(ReaderTest, OffFaceRecordsWithAndWithoutTrailingIntegers) {
    const std::string plain = std::string("OFF\n4 2 0\n") + kSquareNodes + "3 0 1 2\n3 0 2 3\n";
    // The header's third number and the trailing integers on face records must both be ignored,
    // giving the same mesh as the plain file.
    const std::string extra =
        std::string("OFF\n4 2 5\n") + kSquareNodes + "3 0 1 2 0 0 0 0\n3 0 2 3 1 2 3 4\n";
    for (const std::string& text : {plain, extra}) {
        KMeshPatch mesh;
        ASSERT_TRUE(mesh.InputOFFFile(Write("m.off", text).c_str()));
        ASSERT_EQ(mesh.GetNodeCount(), 4);
        ASSERT_EQ(mesh.GetFaceCount(), 2);
        // Five edges: the four square sides plus the diagonal 1-3 shared by both triangles. The
        // four sides are the boundary edges.
        EXPECT_EQ(mesh.GetEdgeCount(), 5);
        EXPECT_EQ(mesh.CountBoundaryEdges(), 4);
        auto faces = Faces(mesh);
        // OFF's 0-based "3 0 1 2" becomes nodes {1, 2, 3}, and "3 0 2 3" becomes {1, 3, 4}.
        EXPECT_EQ(Corners(faces[0]), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Corners(faces[1]), (std::vector<int>{1, 3, 4}));
        // The shared edge 1-3 has both faces; every node lies on the boundary.
        KMeshEdge* shared = FindEdge(mesh.GetNodeByIndex(1), mesh.GetNodeByIndex(3));
        ASSERT_NE(shared, nullptr);
        EXPECT_FALSE(shared->m_bBoundary);
        EXPECT_TRUE(shared->m_pLeftFace && shared->m_pRightFace);
        // Both triangles form an open square, so every corner touches a boundary edge.
        for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) EXPECT_TRUE(n->m_bBoundary);
        EXPECT_DOUBLE_EQ(mesh.GetNodeByIndex(3)->m_coord[1], 1.0);
    }
}

TEST_F(ReaderTest, OffQuadFaceAndOneCornerRecordEndsFaces) {
    KMeshPatch mesh;
    // The header promises 3 faces, but the one-corner record "1 0" stops face reading: only the
    // quad is built, kept as one 4-corner face with 4 edges.
    const std::string text = std::string("OFF\n4 3 0\n") + kSquareNodes + "4 0 1 2 3\n1 0\n3 0 1 2\n";
    ASSERT_TRUE(mesh.InputOFFFile(Write("q.off", text).c_str()));
    ASSERT_EQ(mesh.GetFaceCount(), 1);
    EXPECT_EQ(Faces(mesh)[0]->m_nEdgeNum, 4);
    EXPECT_EQ(mesh.GetEdgeCount(), 4);
    EXPECT_EQ(CheckMeshStructure(mesh), "");
}

TEST_F(ReaderTest, OffCoordinatesAreSinglePrecision) {
    KMeshPatch mesh;
    // Counts may share the header line. Coordinates pass through float, so 0.1 becomes 0.1f
    // widened to double rather than the double 0.1; 1e3 is exact either way.
    ASSERT_TRUE(mesh.InputOFFFile(Write("p.off", "OFF 1 0 0\n0.1 -2.5e-3 1e3\n").c_str()));
    ASSERT_EQ(mesh.GetNodeCount(), 1);
    const double* c = mesh.GetNodeByIndex(1)->m_coord;
    EXPECT_EQ(c[0], static_cast<double>(0.1f));
    EXPECT_EQ(c[1], static_cast<double>(-2.5e-3f));
    EXPECT_EQ(c[2], 1000.0);
}

// ---- OBJ ---------------------------------------------------------------------------------------

TEST_F(ReaderTest, ObjPolygonBecomesFanAndFacesMayPrecedeVertices) {
    // Corners are written as v/vt/vn and v//vn; only the vertex number decides the corner.
    const std::string verts = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n";
    const std::string faces = "f 1/1/1 2/2/2 3/3/3 4/4/4\nf 1//1 2//2 5//5\n";
    KMeshPatch first, later;
    ASSERT_TRUE(first.InputOBJFile(Write("a.obj", "# model\nvn 0 0 1\n" + verts + "g x\n" + faces).c_str()));
    // With faces written before vertices, the reader must still resolve every index and build the
    // same mesh.
    ASSERT_TRUE(later.InputOBJFile(Write("b.obj", faces + verts).c_str()));
    for (KMeshPatch* mesh : {&first, &later}) {
        ASSERT_EQ(mesh->GetNodeCount(), 5);
        ASSERT_EQ(mesh->GetFaceCount(), 3);
        auto f = Faces(*mesh);
        // The quad 1 2 3 4 is fanned from its first corner into {1, 2, 3} and {1, 3, 4}, followed
        // by the triangle {1, 2, 5}.
        EXPECT_EQ(Corners(f[0]), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Corners(f[1]), (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(Corners(f[2]), (std::vector<int>{1, 2, 5}));
        // Seven edges: four quad sides, the fan diagonal 1-3, and 2-5 and 1-5 from the triangle.
        EXPECT_EQ(mesh->GetEdgeCount(), 7);
        EXPECT_EQ(CheckMeshStructure(*mesh), "");
        EXPECT_EQ(mesh->GetNodeByIndex(5)->m_coord[2], 1.0);
    }
}

TEST_F(ReaderTest, ObjLongFaceLineIsOnePolygon) {
    // One polygon of 100 corners on a 500-character line: 98 fan triangles, nothing misread.
    std::string text;
    std::string face = "f";
    for (int i = 0; i < 100; ++i) {
        // Steps of 0.0628 put the 100 vertices around about one full turn of the unit circle.
        text +=
            "v " + std::to_string(std::cos(i * 0.0628)) + " " + std::to_string(std::sin(i * 0.0628)) + " 0\n";
        face.append(" ").append(std::to_string(i + 1));
    }
    // Guards the test's premise: the face line really is longer than 254 characters.
    ASSERT_GT(face.size(), 254u);
    KMeshPatch mesh;
    ASSERT_TRUE(mesh.InputOBJFile(Write("long.obj", text + face + "\n").c_str()));
    EXPECT_EQ(mesh.GetNodeCount(), 100);
    // A 100-corner fan gives 100 - 2 = 98 triangles. The 97 inner diagonals are shared, so only
    // the 100 polygon sides are boundary edges.
    EXPECT_EQ(mesh.GetFaceCount(), 98);
    EXPECT_EQ(mesh.CountBoundaryEdges(), 100);
    EXPECT_EQ(CheckMeshStructure(mesh), "");
}

// An octahedron has 6 nodes, 12 edges and 8 faces, so V - E + F = 6 - 12 + 8 = 2. Every edge has
// two faces.
TEST_F(ReaderTest, OctahedronObjIsClosed) {
    const std::string text =
        "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
        "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";
    KMeshPatch mesh;
    ASSERT_TRUE(mesh.InputOBJFile(Write("oct.obj", text).c_str()));
    EXPECT_EQ(mesh.GetNodeCount() - mesh.GetEdgeCount() + mesh.GetFaceCount(), 2);
    EXPECT_EQ(mesh.CountBoundaryEdges(), 0);
    // Outward normals at the vertices.
    const double* n = mesh.GetNodeByIndex(5)->m_normal;
    EXPECT_NEAR(std::fabs(n[2]), 1.0, 1e-9);
}

// ---- point formats -----------------------------------------------------------------------------

TEST_F(ReaderTest, BsfRecordsAreScaledBigEndianShorts) {
    // Each type-0 record is 12 bytes. Its first six are three big-endian signed shorts scaled by
    // 0.0001: 0x0064 = 100 gives 0.01, 0xFF9C = -100 gives -0.01, and 0x7FFF = 32767 gives 3.2767.
    // The last six bytes do not change the coordinates.
    std::string type0(256, '\0');
    for (int r = 0; r < 10; ++r) type0 += Bytes({0x00, 0x64, 0xFF, 0x9C, 0x7F, 0xFF, 1, 2, 3, 4, 5, 6});
    KMeshPatch mesh;
    ASSERT_TRUE(mesh.InputBSFFile(Write("a.bsf", type0).c_str()));
    ASSERT_EQ(mesh.GetNodeCount(), 10);
    const double* c = mesh.GetNodeByIndex(10)->m_coord;
    EXPECT_EQ(c[0], static_cast<double>(0.01f));
    EXPECT_EQ(c[1], static_cast<double>(-100.0f * 0.0001f));
    EXPECT_EQ(c[2], static_cast<double>(32767.0f * 0.0001f));

    // Byte 3 set to 2 selects 18-byte records: three shorts followed by 12 more bytes. The third
    // short, 3, gives z = 0.0003.
    std::string type2(256, '\0');
    type2[3] = 2;
    for (int r = 0; r < 3; ++r) type2 += Bytes({0, 1, 0, 2, 0, 3}) + std::string(12, '\x55');
    ASSERT_TRUE(mesh.InputBSFFile(Write("b.bsf", type2).c_str()));
    // Reading into the same mesh replaces the 10 type-0 nodes with the 3 new ones instead of
    // adding to them.
    ASSERT_EQ(mesh.GetNodeCount(), 3);
    EXPECT_EQ(mesh.GetNodeByIndex(3)->m_coord[2], static_cast<double>(3.0f * 0.0001f));
}

TEST_F(ReaderTest, BinaryPointsAreLittleEndianFloatTriples) {
    // Six floats in the host's memory layout make 24 bytes, two 12-byte records. Each value is
    // widened from float, so 0.1 compares against 0.1f.
    const float values[6] = {1.5f, -2.0f, 3.25f, 0.1f, 1e12f, -0.0f};
    std::string bytes(reinterpret_cast<const char*>(values), sizeof values);
    KMeshPatch mesh;
    ASSERT_TRUE(mesh.InputBinaryFile(Write("p.tmp", bytes).c_str()));
    ASSERT_EQ(bytes.size(), 24u);
    ASSERT_EQ(mesh.GetNodeCount(), 2);
    EXPECT_EQ(mesh.GetNodeByIndex(1)->m_coord[2], 3.25);
    EXPECT_EQ(mesh.GetNodeByIndex(2)->m_coord[0], static_cast<double>(0.1f));
    EXPECT_EQ(mesh.GetNodeByIndex(2)->m_coord[1], static_cast<double>(1e12f));
}

TEST_F(ReaderTest, PwnPositionsThenNormals) {
    KMeshPatch mesh;
    // A count of zero is an empty but successful read.
    ASSERT_TRUE(mesh.InputPWNFile(Write("z.pwn", "0\n").c_str()));
    EXPECT_EQ(mesh.GetNodeCount(), 0);

    // All positions come first, then all normals in the same order: node 2 gets position (1, 2, 3)
    // and normal (0.6, 0.8, 0).
    ASSERT_TRUE(mesh.InputPWNFile(Write("p.pwn", "2\n0 0 0\n1 2 3\n0 0 1\n0.6 0.8 0\n").c_str()));
    ASSERT_EQ(mesh.GetNodeCount(), 2);
    EXPECT_EQ(mesh.GetNodeByIndex(2)->m_coord[1], 2.0);
    EXPECT_EQ(mesh.GetNodeByIndex(1)->m_normal[2], 1.0);
    // Normals pass through float, like the coordinates of the other text readers.
    EXPECT_EQ(mesh.GetNodeByIndex(2)->m_normal[0], static_cast<double>(0.6f));
    // A point format builds nodes only, never edges or faces.
    EXPECT_EQ(mesh.GetEdgeCount(), 0);
}

TEST_F(ReaderTest, AscIgnoresNumbersAfterTheThird) {
    KMeshPatch mesh;
    // Only the first three numbers of a line are used, and leading spaces or tabs before a number
    // are accepted.
    ASSERT_TRUE(mesh.InputASCFile(Write("p.asc", "1 2 3 4 5 6\n  7\t8 9\n").c_str()));
    ASSERT_EQ(mesh.GetNodeCount(), 2);
    EXPECT_EQ(mesh.GetNodeByIndex(1)->m_coord[2], 3.0);
    EXPECT_EQ(mesh.GetNodeByIndex(2)->m_coord[0], 7.0);
}

// ---- the sample models -----------------------------------------------------------------------

TEST(SampleModels, EverySampleObjIsClosedWithEulerTwo) {
    // KELVARINO_SAMPLES_DIR comes from the build. Without that folder, the test is skipped rather
    // than failed.
    const std::filesystem::path root = KELVARINO_SAMPLES_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no samples at " << root;
    int seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // rfind(name, 0) == 0 tests that the name starts with "model"; only such .obj files are
        // checked.
        if (!entry.is_regular_file() || name.rfind("model", 0) != 0 || entry.path().extension() != ".obj")
            continue;
        SCOPED_TRACE(entry.path().string());
        KMeshPatch mesh;
        ASSERT_TRUE(mesh.InputOBJFile(entry.path().c_str()));
        EXPECT_GT(mesh.GetFaceCount(), 0);
        EXPECT_EQ(mesh.GetNodeCount() - mesh.GetEdgeCount() + mesh.GetFaceCount(), 2);
        EXPECT_EQ(mesh.CountBoundaryEdges(), 0);
        ++seen;
    }
    // Skipping when no file matched keeps an empty folder from counting as a pass.
    if (seen == 0) GTEST_SKIP() << "no model*.obj under " << root;
}

// A refused coordinate names its line, on the console and to the user, and leaves no mesh; files
// that are not regular files are refused before they are opened.
TEST_F(ReaderTest, RefusalsSayWhereAndWhy) {
    std::vector<std::string> notes;
    SetUserNotifyHandler([&](const std::string& t) { notes.push_back(t); });
    const std::string path = Write("bad.obj", "# made by hand\nv 0 0 0\nv 1 0 0\nv 0 0 1e39\nf 1 2 3\n");
    KMeshPatch mesh;
    bool ok = true;
    const std::string out = CaptureConsole([&] { ok = mesh.InputOBJFile(path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("ERROR: OBJ file, line 4:"), std::string::npos) << out;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("line 4"), std::string::npos) << notes[0];
    // A refusal leaves no mesh behind, not even the two vertices read before the bad line.
    EXPECT_EQ(mesh.GetNodeCount(), 0);

    notes.clear();
    // /dev/zero exists and yields endless zero bytes; it must be refused for not being a regular
    // file, before any reading.
    const std::string device_out = CaptureConsole([&] { ok = mesh.InputOBJFile("/dev/zero"); });
    EXPECT_FALSE(ok);
    EXPECT_NE(device_out.find("not a regular file"), std::string::npos) << device_out;
    EXPECT_EQ(notes, std::vector<std::string>{"Can not open the data file"});
    // The handler captures the local notes vector, so it is cleared before the test ends.
    SetUserNotifyHandler(nullptr);
}

// ---- OBJ texture coordinates and normals per face corner -------------------------------------

TEST_F(ReaderTest, ObjCornerAttributesAreKeptAsReadOrDroppedForTheWholeModel) {
    const std::string v = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    // The fifth vt line has only u, which the check further down shows is read with v = 0.
    const std::string vt = "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5\n";
    const std::string vn = "vn 0 0 1\nvn 0 0 -1\n";
    struct Case {
        const char* name;
        std::string content;
        bool tex, normals;
        const char* warning;  // expected in the console, or null for no WARNING line
    };
    // Any fault in texture coordinates or normals drops that attribute for the whole model, with
    // one warning line. The other attribute and the faces are kept, so "vn missing on a corner"
    // keeps texture but loses normals.
    const std::vector<Case> cases = {
        {"both, quad fanned", v + vt + vn + "f 1/1/1 2/2/1 3/3/2 4/5/2\n", true, true, nullptr},
        {"texture only", v + vt + "f 1/1 2/2 3/3\n", true, false, nullptr},
        {"normals only", v + vn + "f 1//1 2//2 3//1\n", false, true, nullptr},
        {"none given", v + vt + vn + "f 1 2 3\n", false, false, nullptr},
        {"vt index outside", v + vt + vn + "f 1/1/1 2/2/1 3/3/1\nf 1/9/1 3/3/1 4/4/1\n", false, true,
         "texture coordinates (vt) ignored for the whole model: 1 with a vt index outside 1..5"},
        {"vt index zero", v + vt + "f 1/0 2/2 3/3\n", false, false, "1 with a vt index outside 1..5"},
        {"vt index without vt lines", v + "f 1/1 2/2 3/3\n", false, false, "but no vt line in the file"},
        {"negative vt index", v + vt + vn + "f 1/-1/1 2/2/1 3/3/1\n", false, true,
         "1 with a negative (relative) vt index"},
        {"vt missing on a face", v + vt + vn + "f 1/1/1 2/2/1 3/3/1\nf 1//1 3//1 4//1\n", false, true,
         "3 face corners without a vt index"},
        {"vn missing on a corner", v + vt + vn + "f 1/1/1 2/2 3/3/1\n", true, false,
         "normals (vn) ignored for the whole model: 1 face corners without a vn index"},
        {"vn index outside", v + vn + "f 1//3 2//2 3//1\n", false, false, "1 with a vn index outside 1..2"},
        {"vn line short", v + "vn 0 0\n" + "f 1//1 2//1 3//1\n", false, false,
         "1 vn lines without their numbers or with one not finite"},
        {"vt line empty", v + "vt\n" + "f 1/1 2/1 3/1\n", false, false, "1 vt lines without their numbers"},
        {"vn not finite", v + "vn nan 0 1\n" + "f 1//1 2//1 3//1\n", false, false, "vn lines without"},
        {"garbage after slash", v + vt + "f 1/x 2/2 3/3\n", false, false, "1 face corners without a vt index"},
    };
    for (const Case& c : cases) {
        KMeshPatch mesh;
        const std::string path = Write("attr.obj", c.content);
        // Every case must still read successfully: attribute faults never refuse the file.
        const std::string console = CaptureConsole([&] { EXPECT_TRUE(mesh.InputOBJFile(path.c_str())) << c.name; });
        EXPECT_GE(mesh.GetFaceCount(), 1) << c.name;
        // The pointer is null when neither attribute survives, hence the a && tests rather than
        // dereferencing it.
        const KCornerAttributes* a = mesh.m_pCornerAttributes.get();
        EXPECT_EQ(a && a->HasTexCoords(), c.tex) << c.name;
        EXPECT_EQ(a && a->HasNormals(), c.normals) << c.name;
        if (a) {
            EXPECT_FALSE(a->IsEmpty()) << c.name;
            // Index arrays hold one entry per triangle corner, three per face: the fanned quad
            // gives 2 faces and 6 entries.
            const size_t corners = 3 * static_cast<size_t>(mesh.GetFaceCount());
            if (c.tex) {
                EXPECT_EQ(a->texIndex.size(), corners) << c.name;
            }
            if (c.normals) {
                EXPECT_EQ(a->normalIndex.size(), corners) << c.name;
            }
        }
        if (c.warning) {
            EXPECT_NE(console.find(c.warning), std::string::npos) << c.name << ": " << console;
            // One line per dropped attribute, whatever the number of faces at fault.
            EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << c.name << ": " << console;
        } else {
            EXPECT_EQ(console.find("WARNING"), std::string::npos) << c.name << ": " << console;
        }
    }

    // The quad's two triangles keep each corner's own values, in the fan's corner order.
    KMeshPatch quad;
    ASSERT_TRUE(quad.InputOBJFile(Write("quad.obj", cases[0].content).c_str()));
    const KCornerAttributes& a = *quad.m_pCornerAttributes;
    // Indices are 0-based. The triangles take vt 1, 2, 3 and vt 1, 3, 5, giving {0, 1, 2, 0, 2,
    // 4}.
    EXPECT_EQ(a.texIndex, (std::vector<int>{0, 1, 2, 0, 2, 4}));
    // Corner normals are vn 1, 1, 2 for the first triangle and vn 1, 2, 2 for the second, hence
    // {0, 0, 1, 0, 1, 1}.
    EXPECT_EQ(a.normalIndex, (std::vector<int>{0, 0, 1, 0, 1, 1}));
    // texCoords is a flat u, v array, so pair 4 (offsets 8 and 9) holds the fifth vt line.
    EXPECT_EQ(a.texCoords[2 * 4], 0.5f);
    EXPECT_EQ(a.texCoords[2 * 4 + 1], 0.0f);  // "vt u" alone: v is 0
    const double b[3] = {0.25, 0.25, 0.5};
    double uv[2], n[3];
    // The first argument is the triangle's first corner in the flat arrays: 0 for the first
    // triangle, 3 for the second. Weighting vt (0, 0), (1, 1), (0.5, 0) by 0.25, 0.25, 0.5 gives u
    // = 0.5 and v = 0.25.
    a.TexCoordAt(3, b, uv);  // second triangle: vt 1, 3, 5
    EXPECT_DOUBLE_EQ(uv[0], 0.25 * 0 + 0.25 * 1 + 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(uv[1], 0.25 * 0 + 0.25 * 1 + 0.5 * 0);
    a.NormalAt(0, b, n);  // (0 0 1) * 0.5 + (0 0 -1) * 0.5 cancel: the heaviest corner's normal
    // For the first triangle, 0.25 + 0.25 of (0, 0, 1) against 0.5 of (0, 0, -1) sums to zero. The
    // 0.5-weighted third corner wins, so z is -1.
    EXPECT_DOUBLE_EQ(n[2], -1.0);

    // A clear drops them, and a file without any keeps nothing.
    quad.ClearAll();
    // ClearAll resets the pointer itself, not just the arrays it owns.
    EXPECT_FALSE(quad.m_pCornerAttributes);
    ASSERT_TRUE(quad.InputOBJFile(Write("plain.obj", v + "f 1 2 3\n").c_str()));
    // A file with no vt or vn use leaves the pointer null rather than holding an empty set of
    // attributes.
    EXPECT_FALSE(quad.m_pCornerAttributes);
}
