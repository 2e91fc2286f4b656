/*
 * Checks that the shared mesh fixtures build closed, valid meshes with the expected node, edge and
 * face counts and with faces wound outward, and that the open two-triangle strip passes validation
 * only when the closed requirement is off.
 */
#include "support/shapes.h"

#include <gtest/gtest.h>

#include "support/mesh_check.h"

// The shared fixtures themselves: closed, consistent, with the expected counts.
TEST(Shapes, ClosedShapesAreConsistent) {
    // The counts keep the Euler characteristic: 4 - 6 + 4 = 2 for the tetrahedron and 84 - 252 +
    // 168 = 0 for the genus-one torus.
    struct Case {
        const char* name;
        void (*make)(KMeshPatch&);
        int v, e, f;
    } cases[] = {
        {"tetrahedron", shapes::MakeTetrahedron, 4, 6, 4},
        {"octahedron", shapes::MakeOctahedron, 6, 12, 8},
        {"icosphere2", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 2, 0.3); }, 162, 480, 320},
        {"torus", [](KMeshPatch& p) { shapes::MakeTorus(p, 12, 7); }, 84, 252, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMeshPatch p;
        c.make(p);
        EXPECT_EQ(p.GetNodeCount(), c.v);
        EXPECT_EQ(p.GetEdgeCount(), c.e);
        EXPECT_EQ(p.GetFaceCount(), c.f);
        EXPECT_EQ(p.CountBoundaryEdges(), 0);
        EXPECT_TRUE(ValidateMesh(p));
        // Outward orientation: the signed volume is positive.
        double vol = 0;
        // The triple product a·(b×d) of each face, summed over a closed triangulated surface, is
        // six times its signed volume, which is positive only when every face winds
        // counter-clockwise seen from outside.
        for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
            const double* a = f->GetNode(1)->m_coord;
            const double* b = f->GetNode(2)->m_coord;
            const double* d = f->GetNode(3)->m_coord;
            vol += a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                   a[2] * (b[0] * d[1] - b[1] * d[0]);
        }
        EXPECT_GT(vol, 0.0);
    }
}

TEST(Shapes, OpenShapesFailTheClosedCheck) {
    KMeshPatch p;
    shapes::MakeTwoTriangleStrip(p);
    // The second argument turns on the closed-surface requirement, which the strip's boundary
    // edges fail.
    EXPECT_TRUE(ValidateMesh(p, false));
    EXPECT_FALSE(ValidateMesh(p, true));
}
