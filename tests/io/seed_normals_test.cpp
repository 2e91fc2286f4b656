#include "io/seed_normals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/io_test_util.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"

namespace {

class SeedNormalsTest : public ScratchDirTest {};

struct Entry {
    float pos[3];
    float normal[3];
};

std::string Format(const std::vector<Entry>& entries) {
    std::string text = std::to_string(entries.size()) + "\n";
    char line[256];
    for (const Entry& e : entries) {
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n%.9g %.9g %.9g\n", e.pos[0], e.pos[1], e.pos[2],
                      e.normal[0], e.normal[1], e.normal[2]);
        text += line;
    }
    return text;
}

// The rule itself, node by node and entry by entry.
void BruteForce(const std::vector<KMeshNode*>& nodes, const std::vector<Entry>& entries,
                std::vector<std::array<double, 3>>& normals) {
    for (const Entry& e : entries)
        for (size_t i = 0; i < nodes.size(); ++i) {
            bool match = true;
            for (int k = 0; k < 3; ++k) {
                float d = static_cast<float>(nodes[i]->m_coord[k]) - e.pos[k];
                match = match && std::fabs(d) < 0.001f;
            }
            if (match)
                for (int k = 0; k < 3; ++k) normals[i][k] = e.normal[k];
        }
}

}  // namespace

TEST_F(SeedNormalsTest, MissingFileChangesNothing) {
    KMeshPatch mesh;
    mesh.AddNode(0, 0, 0)->m_normal[2] = 1.0;
    std::string note;
    SetUserNotifyHandler([&](const std::string& t) { note = t; });
    EXPECT_FALSE(ReadSeedNormals(mesh, (m_dir / "none.txt").c_str()));
    SetUserNotifyHandler(nullptr);
    EXPECT_EQ(note, "Can not open the data file");
    EXPECT_EQ(mesh.GetNodeByIndex(1)->m_normal[2], 1.0);
}

TEST_F(SeedNormalsTest, ToleranceAndLastEntryWins) {
    KMeshPatch mesh;
    KMeshNode* a = mesh.AddNode(1.0, 2.0, 3.0);
    KMeshNode* b = mesh.AddNode(1.0015, 2.0, 3.0);
    KMeshNode* c = mesh.AddNode(-5.0, 0.0, 0.0);
    const std::string text =
        "3\n"
        "1.0009 1.9991 3.0005\n0 0 1\n"  // a only (b is 0.0006 away in x: also matched)
        "1.0016 2 3\n0 1 0\n"            // b only: a is 0.0016 away
        "-5 0 0.0011\n1 0 0\n";          // nobody: c is 0.0011 away in z
    ASSERT_TRUE(ReadSeedNormals(mesh, Write("s.txt", text).c_str()));
    EXPECT_EQ(a->m_normal[2], 1.0);
    EXPECT_EQ(b->m_normal[1], 1.0);  // matched by both entries; the later one wins
    EXPECT_EQ(b->m_normal[2], 0.0);
    EXPECT_EQ(c->m_normal[0], 0.0);
}

TEST_F(SeedNormalsTest, TruncatedOrBadCountsApplyWhatIsComplete) {
    KMeshPatch mesh;
    KMeshNode* a = mesh.AddNode(0, 0, 0);
    KMeshNode* b = mesh.AddNode(1, 1, 1);
    std::string out = CaptureConsole([&] {
        EXPECT_TRUE(ReadSeedNormals(mesh, Write("t.txt", "1000000000\n0 0 0\n0 0 1\n1 1 1\n0 1").c_str()));
    });
    EXPECT_NE(out.find("WARNING: "), std::string::npos);
    EXPECT_EQ(a->m_normal[2], 1.0);
    EXPECT_EQ(b->m_normal[1], 0.0);
    out = CaptureConsole(
        [&] { EXPECT_TRUE(ReadSeedNormals(mesh, Write("n.txt", "-4\n0 0 0\n1 0 0\n").c_str())); });
    EXPECT_NE(out.find("WARNING: "), std::string::npos);
    EXPECT_EQ(a->m_normal[0], 0.0);
}

TEST_F(SeedNormalsTest, SameResultAsCheckingEveryNode) {
    // Nodes crowd a few grid cells, sit on cell borders, repeat, and reach far coordinates;
    // entries land near nodes, right around the tolerance.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    KMeshPatch mesh;
    std::vector<KMeshNode*> nodes;
    const float bases[] = {0.0f, 0.004f, -0.004f, 0.012f, 1e6f, -3e9f, 7.5f};
    for (int i = 0; i < 3000; ++i) {
        float p[3];
        for (float& v : p) v = bases[rng() % 7] + unit(rng) * 0.003f;
        if (i % 10 == 0) p[0] = bases[rng() % 7];  // exactly on a border
        nodes.push_back(mesh.AddNode(p[0], p[1], p[2]));
    }
    nodes.push_back(mesh.AddNode(NAN, 0, 0));
    nodes.push_back(mesh.AddNode(INFINITY, 0, 0));
    std::vector<Entry> entries;
    for (int i = 0; i < 800; ++i) {
        const KMeshNode* n = nodes[rng() % 3000];
        Entry e{};
        for (int k = 0; k < 3; ++k) {
            e.pos[k] = static_cast<float>(n->m_coord[k]) + unit(rng) * 0.0012f;
            e.normal[k] = unit(rng);
        }
        entries.push_back(e);
    }
    ASSERT_TRUE(ReadSeedNormals(mesh, Write("r.txt", Format(entries)).c_str()));

    // "%.9g" gives every float back exactly, so the rule can run on the entries as they are.
    std::vector<std::array<double, 3>> expected(nodes.size(), {0, 0, 0});
    BruteForce(nodes, entries, expected);
    int matched = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (int k = 0; k < 3; ++k) ASSERT_EQ(nodes[i]->m_normal[k], expected[i][k]) << "node " << i;
        matched += expected[i][0] != 0.0;
    }
    EXPECT_GT(matched, 500);  // the case is not vacuous
}
