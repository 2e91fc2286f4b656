/*
 * Checks three pieces of the document model. CKelvarinoDoc reads a unit file into a unit code and
 * a scale. Its body list reports its first body, last body and count as bodies are appended. A new
 * KBody starts with an empty mesh, no view and a path-slot table of null pointers, and a path
 * record it points at can be reset to empty.
 */
#include "app/document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mesh/mesh_patch.h"

// Unit codes from "unit.ini": the status bar divides model coordinates by the scale.
TEST(Document, UnitFileGivesCodeAndScale) {
    // Each case pairs the file's text with the code and scale the document must report; a null
    // text means the file is removed before the document is built.
    struct Case {
        const char* content;  // null: no file
        int code;
        float scale;
    };
    // Codes 0 to 3 map to their own scales. Code 7 keeps its code with scale 1.0. Text that is not
    // a number, and an empty file, both fall back to code 0 and scale 1.0.
    const Case cases[] = {{nullptr, 0, 1.0f},  {"0\n", 0, 1.0f}, {"1", 1, 0.1f},   {"2\n", 2, 30.479977f},
                          {"3", 3, 2.539998f}, {"7", 7, 1.0f},   {"abc", 0, 1.0f}, {"", 0, 1.0f}};
    const std::string path = (std::filesystem::temp_directory_path() / "kelvarino_unit_test.ini").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        // Removing the file first keeps the previous case's contents from leaking into the no-file
        // case.
        std::filesystem::remove(path);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the document reads it.
        if (c.content) std::ofstream(path) << c.content;
        CKelvarinoDoc doc(path.c_str());
        EXPECT_EQ(doc.m_unitCode, c.code);
        EXPECT_EQ(doc.m_unitScale, c.scale);
    }
    std::filesystem::remove(path);

    // A cursor at x = 30.479977 shows as 1.00 with code 2; tenths show ten times the value.
    char text[32];
    // 30.479977 divided by code 2's scale of 30.479977 gives 1.0, and "%6.2f" pads it to six
    // characters, giving "  1.00".
    std::snprintf(text, sizeof text, "X: %6.2f", 30.479977 / CKelvarinoDoc::UnitScaleForCode(2));
    EXPECT_STREQ(text, "X:   1.00");
    // 1.5 divided by code 1's scale of 0.1 gives 15.0, padded to " 15.00".
    std::snprintf(text, sizeof text, "X: %6.2f", 1.5 / CKelvarinoDoc::UnitScaleForCode(1));
    EXPECT_STREQ(text, "X:  15.00");
}

TEST(Document, FirstAndLastBody) {
    CKelvarinoDoc doc(nullptr);
    EXPECT_EQ(doc.FirstBody(), nullptr);
    EXPECT_EQ(doc.LastBody(), nullptr);
    // AppendBody takes ownership of the body and hands back a raw pointer to it, which the test
    // compares with FirstBody and LastBody.
    KBody* a = doc.AppendBody(std::make_unique<KBody>());
    EXPECT_EQ(doc.FirstBody(), a);
    EXPECT_EQ(doc.LastBody(), a);
    KBody* b = doc.AppendBody(std::make_unique<KBody>());
    EXPECT_EQ(doc.FirstBody(), a);
    EXPECT_EQ(doc.LastBody(), b);
    EXPECT_EQ(doc.GetBodyCount(), 2);
}

TEST(Body, StartsWithEmptyMeshAndEmptyPathTable) {
    KBody body;
    ASSERT_NE(body.m_pPatch, nullptr);
    EXPECT_EQ(body.m_pPatch->GetNodeCount(), 0);
    EXPECT_EQ(body.m_pView, nullptr);
    EXPECT_EQ(body.m_pointSize, 3.0f);
    EXPECT_EQ(body.m_bVisible, 1);
    // No pair of feature slots has a path record until one is assigned.
    for (PathSlot* slot : body.m_pathSlots) ASSERT_EQ(slot, nullptr);

    // The body never frees the records it shows: they belong to the method that built them.
    PathSlot record;
    KMeshNode* n = body.m_pPatch->AddNode(0, 0, 0);
    record.m_paths[0].AddTail(n);
    record.m_candidatePaths[3].AddTail(n);
    record.m_nPathNum = 11;
    record.m_flags[2] = 1;
    // PairIndex(3, 7) is 3 * 70 + 7 = 217, a row-major index over 70 slots per row.
    body.m_pathSlots[PairIndex(3, 7)] = &record;
    EXPECT_EQ(PairIndex(3, 7), 3 * 70 + 7);
    EXPECT_TRUE(record.HasPath());
    // Reset empties the paths and the candidate paths, zeroes the path count and clears the flags.
    record.Reset();
    EXPECT_FALSE(record.HasPath());
    EXPECT_TRUE(record.m_candidatePaths[3].IsEmpty());
    EXPECT_EQ(record.m_nPathNum, 0);
    EXPECT_EQ(record.m_flags[2], 0);
}
