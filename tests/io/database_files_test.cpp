#include "io/database_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/io_test_util.h"
#include "kernel/console.h"

namespace {

class DatabaseTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        SetUserNotifyHandler([this](const std::string& text) { m_boxes.push_back(text); });
    }
    void TearDown() override {
        SetUserNotifyHandler(nullptr);
        ScratchDirTest::TearDown();
    }
    // A consistent database: R 2 x 3, e 2, PC 3 x 3, Mean 3, F 4.
    void WriteGood() {
        Write("R.txt", "1 2 3\n4 5 6\n");
        Write("e.txt", "0.5\n0.25\n");
        Write("PC.txt", "1e-3 2 3\n4 5 6\n7 8 9\n\n");
        Write("Mean.txt", "1 2\n3\n");
        Write("F.txt", "0 1 2\n2 \n");
    }
    std::string Dir() const { return m_dir.string(); }
    std::vector<std::string> m_boxes;
};

TEST_F(DatabaseTest, SizesComeFromTheFiles) {
    WriteGood();
    StatDatabase db;
    ASSERT_TRUE(db.Load(Dir()));
    EXPECT_TRUE(db.m_bDatabaseLoaded);
    EXPECT_EQ(db.m_nDbRows, 2);
    EXPECT_EQ(db.m_nDbCols, 3);
    EXPECT_EQ(db.m_nDbPCRows, 3);
    EXPECT_EQ(db.m_nDbFNum, 4);
    EXPECT_EQ(db.m_dbR, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(db.m_dbE, (std::vector<double>{0.5, 0.25}));
    EXPECT_DOUBLE_EQ(db.m_dbPC[0], 1e-3);
    EXPECT_EQ(db.m_dbMean, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(db.m_dbF, (std::vector<int>{0, 1, 2, 2}));
    EXPECT_TRUE(m_boxes.empty());

    // A second load reads nothing: the files may be gone.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    EXPECT_TRUE(db.Load(Dir()));
    EXPECT_EQ(db.m_nDbRows, 2);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DatabaseTest, MissingFolderShowsOneBox) {
    StatDatabase db;
    std::string out = CaptureConsole([&] { EXPECT_FALSE(db.Load((m_dir / "data").string())); });
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"cannot read database!"}));
    EXPECT_FALSE(db.m_bDatabaseLoaded);
    EXPECT_NE(out.find("ERROR"), std::string::npos);
    // Repeatable once the files are in place.
    WriteGood();
    EXPECT_TRUE(db.Load(Dir()));
}

// Files that disagree are refused as a whole: nothing is kept and the load can be repeated.
TEST_F(DatabaseTest, DisagreeingFilesLoadNothing) {
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"R.txt", "1 2 3\n4 5\n"},            // ragged rows
        {"R.txt", ""},                        // empty
        {"R.txt", "1 2 x\n4 5 6\n"},          // not a number
        {"e.txt", "0.5\n"},                   // fewer values than rows of R
        {"e.txt", "0.5 1 2\n"},               // more
        {"PC.txt", "1 2\n3 4\n5 6\n"},        // other column count than R
        {"Mean.txt", "1 2 3 4\n"},            // not one value per row of PC
        {"F.txt", "0 1 2.5\n"},               // not integers
        {"F.txt", "99999999999999999999\n"},  // out of range
        {"F.txt", "\n"},                      // empty
        {"Mean.txt", "nan 1 2\n"},            // not finite
    };
    for (const auto& c : cases) {
        WriteGood();
        Write(c.file, c.text);
        m_boxes.clear();
        StatDatabase db;
        std::string out = CaptureConsole([&] { EXPECT_FALSE(db.Load(Dir())) << c.file << " " << c.text; });
        EXPECT_EQ(m_boxes.size(), 1u) << c.file;
        EXPECT_FALSE(db.m_bDatabaseLoaded);
        EXPECT_TRUE(db.m_dbR.empty() && db.m_dbF.empty());
        EXPECT_EQ(db.m_nDbRows, 0);
        EXPECT_NE(out.find(c.file), std::string::npos) << out;
    }
}

}  // namespace
