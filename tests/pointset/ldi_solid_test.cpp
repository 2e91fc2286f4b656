/*
 * Tests the LDN reader and the point-set conversion by assembling binary files byte by byte with
 * LdnWriter and writing them into a per-test temporary directory. The layout the tests assume is a
 * header (cell count n, spacing, origin), then for each cell (i, j) an x-, y- and z-ray, each a
 * sample count followed by that many samples of depth and normal. Cases cover a single sample, ray
 * placement and conversion order, an all-empty grid, malformed files that must be rejected without
 * touching an already loaded solid, and a missing file.
 */
#include "pointset/ldi_solid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace {

// Builds LDN bytes (little-endian, as the files are written).
struct LdnWriter {
    std::string bytes;
    LdnWriter& Int(int32_t v) {
        // Shifting the unsigned value emits the low byte first, so -1 becomes four 0xff bytes.
        for (int b = 0; b < 4; ++b) bytes.push_back(char((uint32_t(v) >> (8 * b)) & 0xff));
        return *this;
    }
    LdnWriter& Dbl(double v) {
        uint64_t u;
        // memcpy takes the raw IEEE bit pattern of the double without aliasing the pointer.
        std::memcpy(&u, &v, 8);
        for (int b = 0; b < 8; ++b) bytes.push_back(char((u >> (8 * b)) & 0xff));
        return *this;
    }
    // The header is 36 bytes: a 4-byte count and four 8-byte doubles.
    LdnWriter& Header(int32_t n, double w, double ox = 0, double oy = 0, double oz = 0) {
        return Int(n).Dbl(w).Dbl(ox).Dbl(oy).Dbl(oz);
    }
    LdnWriter& Sample(double depth, double nx, double ny, double nz) {
        return Dbl(depth).Dbl(nx).Dbl(ny).Dbl(nz);
    }
};

class LdnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id plus a per-process serial gives each test its own directory, so parallel
        // test runs don't share files.
        static int serial = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("kelvarino_ldn_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& bytes) {
        // Every call overwrites the same file, so a later Write replaces what an earlier read
        // used.
        std::string path = (m_dir / "solid.ldn").string();
        // The temporary stream is closed at the end of this statement, so the bytes are flushed
        // before ReadLDN opens the path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::filesystem::path m_dir;
};

TEST_F(LdnTest, SingleSampleConvertsToOneNode) {
    LdnWriter w;
    // With n = 1 there is a single cell holding an x-ray with one sample at depth 2 and empty y-
    // and z-rays.
    w.Header(1, 0.5).Int(1).Sample(2, 1, 0, 0).Int(0).Int(0);
    LDISolidBody body;
    ASSERT_TRUE(ReadLDN(Write(w.bytes).c_str(), &body));
    EXPECT_EQ(GetSampleCount(&body), 1);
    EXPECT_FLOAT_EQ(body.GetRange(), 50.0f);
    std::vector<std::unique_ptr<KBody>> list;
    KBody* out = ConvertToPointSet(&body, list);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(out, list[0].get());
    KMeshPatch* p = out->m_pPatch;
    EXPECT_EQ(p->m_nModel, 1);
    ASSERT_EQ(p->GetNodeCount(), 1);
    EXPECT_EQ(p->GetFaceCount() + p->GetEdgeCount(), 0);
    auto* n = static_cast<KMeshNode*>(p->m_nodeList.GetHead());
    // An x-ray at cell (0, 0) with a zero origin puts the sample at x = depth = 2.
    EXPECT_EQ(n->m_coord[0], 2);
    EXPECT_EQ(n->m_coord[1], 0);
    EXPECT_EQ(n->m_coord[2], 0);
    EXPECT_EQ(n->m_normal[0], 1);
    // Node indices start at 1, not 0.
    EXPECT_EQ(n->m_nIndex, 1);
    EXPECT_EQ(n->m_pPatch, p);
}

// Ray placement of the three families and the conversion order: x, y, z samples of (i, j) in
// turn, rows i outer, j inner; samples of a ray in file order.
TEST_F(LdnTest, FamiliesAndOrder) {
    LdnWriter w;
    w.Header(2, 1.0, 10, 20, 30);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // From the expected positions, an x-ray at (i, j) places samples at (ox + depth, oy +
            // i·w, oz + j·w).
            w.Int(2).Sample(1, 0, 0, 1).Sample(3, 0, 0, -1);  // x-ray: two samples
            // A y-ray at (i, j) lands at (ox + j·w, oy + depth, oz + i·w), as pos[5] and pos[8]
            // show.
            w.Int(1).Sample(5, 0, 1, 0);                      // y-ray
            w.Int(i == 1 && j == 0 ? 1 : 0);                  // z-ray only at (1, 0)
            if (i == 1 && j == 0) w.Sample(7, 1, 0, 0);
        }
    LDISolidBody body;
    ASSERT_TRUE(ReadLDN(Write(w.bytes).c_str(), &body));
    // Four cells with two x-samples and one y-sample each, plus the single z-sample at (1, 0),
    // give 13.
    EXPECT_EQ(GetSampleCount(&body), 4 * 3 + 1);
    std::vector<std::unique_ptr<KBody>> list;
    KMeshPatch* p = ConvertToPointSet(&body, list)->m_pPatch;
    ASSERT_EQ(p->GetNodeCount(), 13);
    std::vector<std::array<double, 3>> pos;
    for (KMeshNode* n : Items<KMeshNode>(p->m_nodeList))
        pos.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
    // (0, 0): x-ray at y = 20, z = 30
    EXPECT_EQ(pos[0], (std::array<double, 3>{11, 20, 30}));
    EXPECT_EQ(pos[1], (std::array<double, 3>{13, 20, 30}));
    // Indices run 0–1 x and 2 y for (0, 0), 3–4 x and 5 y for (0, 1), 6–7 x, 8 y and 9 z for (1,
    // 0), and 10–12 for (1, 1).
    EXPECT_EQ(pos[2], (std::array<double, 3>{10, 25, 30}));
    // (0, 1): x-ray z = 31; y-ray x = 11
    EXPECT_EQ(pos[3], (std::array<double, 3>{11, 20, 31}));
    EXPECT_EQ(pos[5], (std::array<double, 3>{11, 25, 30}));
    // (1, 0): y-ray z = 31; z-ray x = 11, y = 20
    EXPECT_EQ(pos[8], (std::array<double, 3>{10, 25, 31}));
    EXPECT_EQ(pos[9], (std::array<double, 3>{11, 20, 37}));
}

TEST_F(LdnTest, AllCountsZeroGiveEmptyBody) {
    LdnWriter w;
    w.Header(3, 0.1);
    // n = 3 gives 3 × 3 cells with three rays each, so 27 zero counts.
    for (int k = 0; k < 27; ++k) w.Int(0);
    LDISolidBody body;
    ASSERT_TRUE(ReadLDN(Write(w.bytes).c_str(), &body));
    std::vector<std::unique_ptr<KBody>> list;
    EXPECT_EQ(ConvertToPointSet(&body, list)->m_pPatch->GetNodeCount(), 0);
}

// Hostile files are refused as a whole: the solid keeps what it held before.
TEST_F(LdnTest, HostileFilesLeaveTheSolidUntouched) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto one = [](auto&& build) {
        LdnWriter w;
        build(w);
        return w.bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"short header", one([](LdnWriter& w) { w.Int(1).Dbl(0.5); })},
        {"n zero", one([](LdnWriter& w) { w.Header(0, 1); })},
        {"n negative", one([](LdnWriter& w) { w.Header(-4, 1); })},
        {"n absurd", one([](LdnWriter& w) { w.Header(2000000000, 1).Int(0); })},
        {"n beyond file", one([](LdnWriter& w) { w.Header(100, 1).Int(0).Int(0).Int(0); })},
        {"zero spacing", one([](LdnWriter& w) { w.Header(1, 0).Int(0).Int(0).Int(0); })},
        {"nan origin", one([](LdnWriter& w) { w.Header(1, 1, nan).Int(0).Int(0).Int(0); })},
        {"count beyond file",
         one([](LdnWriter& w) { w.Header(1, 1).Int(1000).Sample(1, 1, 0, 0).Int(0).Int(0); })},
        {"huge count", one([](LdnWriter& w) { w.Header(1, 1).Int(0x7fffffff).Int(0).Int(0); })},
        {"negative count", one([](LdnWriter& w) { w.Header(1, 1).Int(-1).Int(0).Int(0); })},
        {"truncated sample", one([](LdnWriter& w) { w.Header(1, 1).Int(0).Int(0).Int(1).Dbl(1).Dbl(0); })},
        {"missing last ray", one([](LdnWriter& w) { w.Header(1, 1).Int(1).Sample(1, 1, 0, 0).Int(0); })},
        {"nan sample", one([](LdnWriter& w) { w.Header(1, 1).Int(1).Sample(nan, 1, 0, 0).Int(0).Int(0); })},
        {"sample position overflows",
         one([](LdnWriter& w) { w.Header(1, 1, 1e308).Int(1).Sample(1e308, 1, 0, 0).Int(0).Int(0); })},
        {"spacing beyond single precision",
         one([](LdnWriter& w) { w.Header(1, 1e37).Int(0).Int(0).Int(0); })},
    };
    // A known good file is loaded before each bad one so the test can check that the rejected read
    // left this state in place.
    LdnWriter good;
    good.Header(1, 0.5).Int(1).Sample(2, 1, 0, 0).Int(0).Int(0);
    for (const Case& c : cases) {
        // A fresh body for each case keeps one case's outcome from carrying into the next.
        LDISolidBody body;
        ASSERT_TRUE(ReadLDN(Write(good.bytes).c_str(), &body));
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadLDN(Write(c.bytes).c_str(), &body)) << c.what;
        std::string out = ::testing::internal::GetCapturedStdout();
        // rfind with position 0 returns 0 only when the captured output begins with "ERROR".
        EXPECT_EQ(out.rfind("ERROR", 0), 0u) << c.what << ": " << out;
        // m_nRes still equals n = 1 from the good file.
        EXPECT_EQ(body.m_pSolid->m_nRes, 1) << c.what;
        EXPECT_EQ(GetSampleCount(&body), 1) << c.what;
        EXPECT_FLOAT_EQ(body.GetRange(), 50.0f) << c.what;
    }
}

TEST_F(LdnTest, MissingFilePrintsTheImportError) {
    LDISolidBody body;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadLDN((m_dir / "none.ldn").string().c_str(), &body));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "LDNI File Import Error!\n");
    // A failed read of a fresh body leaves its resolution at the default 0.
    EXPECT_EQ(body.m_pSolid->m_nRes, 0);
    std::vector<std::unique_ptr<KBody>> list;
    // Converting an empty body still appends a body to the list, with no nodes.
    EXPECT_EQ(ConvertToPointSet(&body, list)->m_pPatch->GetNodeCount(), 0);
    // A null body returns null and appends nothing, so the list keeps its single entry.
    EXPECT_EQ(ConvertToPointSet(nullptr, list), nullptr);
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
