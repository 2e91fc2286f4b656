#include "io/text_scanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

// A regular file is read in one piece at its size: the text comes back whole and the buffer is not
// grown past it (a second copy of a large model would double the reader's memory).
TEST(LoadWholeFile, RegularFileWholeAndSpecialFilesRefused) {
    const fs::path dir = fs::temp_directory_path() / ("kelvarino_scan_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = Pattern(3 * 65536 + 17);
    const std::string file = (dir / "model.obj").string();
    std::ofstream(file, std::ios::binary) << text;
    std::string data;
    ASSERT_TRUE(LoadWholeFile(file.c_str(), data));
    EXPECT_EQ(data, text);
    EXPECT_LT(data.capacity(), text.size() + 4096);

    // A pipe or a device could block the open or never end: refused at once, without opening
    // (no writer is there, so opening it would hang the test).
    const std::string fifo = (dir / "pipe.obj").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, std::string("/dev/zero")}) {
        std::string piped = "old";
        EXPECT_FALSE(LoadWholeFile(special.c_str(), piped)) << special;
        EXPECT_TRUE(piped.empty());
    }

    std::string none = "old";
    EXPECT_FALSE(LoadWholeFile((dir / "missing.obj").string().c_str(), none));
    EXPECT_TRUE(none.empty());
    fs::remove_all(dir);
}

}  // namespace
