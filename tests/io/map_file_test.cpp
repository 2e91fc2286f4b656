// The map file: written and read back alike, and every malformed file refused with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/map_file.h"

namespace fs = std::filesystem;

namespace {

// Each test names its own file under the system temp folder with a shared prefix, and removes it
// once it has been read.
fs::path Temp(const std::string& name) { return fs::temp_directory_path() / ("kelvarino_map_test_" + name); }

// Binary mode passes "\r\n" and other bytes to the file exactly as written, so the byte order mark
// and CRLF cases reach the reader untouched.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(MapFile, WrittenAndReadBackAlike) {
    // Faces are listed out of order (3, 1, 2) and the comparison is by position, so the reader
    // must keep file order. The twelve-digit weights, checked to 1e-11, need the writer to print
    // enough digits.
    const std::vector<MapEntry> entries = {{3, {0.25, 0.25, 0.5}}, {1, {1.0, 0.0, 0.0}},
                                           {2, {0.123456789012, 0.5, 0.376543210988}}};
    const fs::path path = Temp("roundtrip.map");
    // The 5 passed here comes back as f2, and n1 comes back as 3, the number of entries written.
    ASSERT_TRUE(WriteMapFile(path.string(), 5, entries));
    int n1 = 0, f2 = 0;
    std::vector<MapEntry> read;
    std::string why;
    ASSERT_TRUE(ReadMapFile(path.string(), n1, f2, read, why)) << why;
    EXPECT_EQ(n1, 3);
    EXPECT_EQ(f2, 5);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].face, entries[i].face);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(read[i].b[k], entries[i].b[k], 1e-11);
    }
    fs::remove(path);
}

// In the header "# kelvarino map 1 N F", N is the entry count and F bounds the face numbers, so
// face 4 with F = 3 is refused. "1 1.5 -0.5 0" sums to 1 but is still refused for its negative
// weight.
TEST(MapFile, RefusesWhatIsNotAMap) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // part of the error
    } cases[] = {
        {"empty", "", "empty"},
        {"other header", "# something else 2 3\n1 1 0 0\n2 1 0 0\n", "line 1"},
        {"zero vertices", "# kelvarino map 1 0 3\n", "line 1"},
        {"huge count", "# kelvarino map 1 2000000000 3\n1 1 0 0\n", "line 1"},
        {"count beyond the file", "# kelvarino map 1 100000 3\n1 1 0 0\n", "too short"},
        {"face 0", "# kelvarino map 1 1 3\n0 1 0 0\n", "line 2"},
        {"face past the end", "# kelvarino map 1 1 3\n4 1 0 0\n", "line 2"},
        {"negative weight", "# kelvarino map 1 1 3\n1 1.5 -0.5 0\n", "line 2"},
        {"weights not summing to 1", "# kelvarino map 1 1 3\n1 0.5 0.2 0.2\n", "line 2"},
        {"not finite", "# kelvarino map 1 1 3\n1 nan 0 1\n", "line 2"},
        {"missing weight", "# kelvarino map 1 1 3\n1 0.5 0.5\n", "line 2"},
        {"trailing text", "# kelvarino map 1 1 3\n1 1 0 0 x\n", "line 2"},
        {"more lines than vertices", "# kelvarino map 1 1 3\n1 1 0 0\n2 1 0 0\n", "line 3"},
        {"fewer lines than vertices", "# kelvarino map 1 3 3\n1 1 0 0\n2 1 0 0\n", "holds 2"},
    };
    // Every case rewrites the same file name, so a case never sees the previous case's content.
    for (const Case& c : cases) {
        const fs::path path = Temp("bad.map");
        Write(path, c.text);
        int n1 = 0, f2 = 0;
        std::vector<MapEntry> read;
        std::string why;
        EXPECT_FALSE(ReadMapFile(path.string(), n1, f2, read, why)) << c.name;
        EXPECT_NE(why.find(c.message), std::string::npos) << c.name << ": " << why;
        // A refused file leaves no partial result: entries read before the bad line must not stay
        // in the output.
        EXPECT_TRUE(read.empty()) << c.name;
        fs::remove(path);
    }
}

TEST(MapFile, AcceptsAByteOrderMarkAndBlankLines) {
    const fs::path path = Temp("bom.map");
    // The blank CRLF line is not an entry, so the header's count of 2 still matches the two
    // records.
    Write(path, "\xEF\xBB\xBF# kelvarino map 1 2 3\r\n1 1 0 0\r\n\r\n3 0 0.5 0.5\r\n");
    int n1 = 0, f2 = 0;
    std::vector<MapEntry> read;
    std::string why;
    ASSERT_TRUE(ReadMapFile(path.string(), n1, f2, read, why)) << why;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].face, 3);
    fs::remove(path);
}

}  // namespace
