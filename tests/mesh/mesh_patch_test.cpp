#include <gtest/gtest.h>

#include "mesh/mesh_patch.h"

TEST(Smoke, Builds) {
    KMeshPatch p;
    p.AddNode(0, 0, 0);
    p.AddNode(1, 0, 0);
    p.AddNode(0, 1, 0);
    int c[] = {0, 1, 2}, n[] = {3};
    p.BuildTopology(c, n, 1);
    EXPECT_EQ(p.GetEdgeCount(), 3);
}
