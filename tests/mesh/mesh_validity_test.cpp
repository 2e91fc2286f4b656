/*
 * Checks that CheckMeshValidity finds the faults a model import must refuse and that
 * DescribeModelFault names them. Most cases are variations of one corner tetrahedron. A table
 * pairs each builder with a fragment the description must contain, or with an empty fragment for a
 * usable model. CheckModelPair is then tested on pairs that differ in genus, closedness or
 * orientation.
 */
#include "mesh/mesh_validity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crossparam/common/model_pair_check.h"
#include "support/shapes.h"

namespace {

using shapes::BuildFromTriangles;
using shapes::Vec3;

const std::vector<Vec3> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Four triangles as index triples, each counter-clockwise seen from outside; for example, 0 2 1
// has normal (0, 0, -1) on the face z = 0.
const std::vector<int> kTetraFaces = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

// Scales every coordinate by s; with s = 0 all four points sit at the origin, which the collapsed
// case relies on.
void Scaled(KMeshPatch& m, double s) {
    std::vector<Vec3> p = kTetraPoints;
    for (Vec3& v : p) v = {v.x * s, v.y * s, v.z * s};
    BuildFromTriangles(m, p, kTetraFaces);
}

}  // namespace

// One fixture per fault a model import must refuse, and shapes it must accept at any scale.
TEST(MeshValidity, FaultsAreFoundAndNamed) {
    struct Case {
        const char* name;
        std::function<void(KMeshPatch&)> make;
        const char* fault;  // part of the sentence; empty: the model is usable
    };
    const std::vector<Case> cases = {
        {"tetrahedron", shapes::MakeTetrahedron, ""},
        {"torus", [](KMeshPatch& m) { shapes::MakeTorus(m, 8, 6); }, ""},
        {"tiny", [](KMeshPatch& m) { Scaled(m, 1e-6); }, ""},
        {"huge", [](KMeshPatch& m) { Scaled(m, 1e9); }, ""},
        {"open strip", shapes::MakeTwoTriangleStrip, ""},
        // A membrane across the tetrahedron's edge 1-2: three faces on one edge.
        {"membrane",
         [](KMeshPatch& m) {
             std::vector<Vec3> p = kTetraPoints;
             p.push_back({1, 1, 1});
             std::vector<int> f = kTetraFaces;
             // Edge 1-2 (0-based) is already used by faces 0 2 1 and 1 2 3, so this triangle makes
             // three; the message counts vertices from 1.
             f.insert(f.end(), {1, 2, 4});
             BuildFromTriangles(m, p, f);
         },
         "edge between vertices 2 and 3 is shared by more than two faces"},
        {"two pieces",
         [](KMeshPatch& m) {
             std::vector<Vec3> p = kTetraPoints;
             // The copy is moved 5 along x so it touches nothing, and its face indices are shifted
             // by 4 to reach the copied points.
             for (const Vec3& v : kTetraPoints) p.push_back({v.x + 5, v.y, v.z});
             std::vector<int> f = kTetraFaces;
             for (int c : kTetraFaces) f.push_back(c + 4);
             BuildFromTriangles(m, p, f);
         },
         "2 separate pieces"},
        {"one face turned",
         [](KMeshPatch& m) {
             std::vector<int> f = kTetraFaces;
             // Swapping the last two indices reverses triangle 1 2 3, so each of its edges now
             // runs the same way as in its neighbour.
             std::swap(f[10], f[11]);
             BuildFromTriangles(m, kTetraPoints, f);
         },
         "not oriented consistently"},
        {"stray vertex",
         [](KMeshPatch& m) {
             std::vector<Vec3> p = kTetraPoints;
             // The stray point has 0-based index 4 and is reported as vertex 5.
             p.push_back({3, 3, 3});
             BuildFromTriangles(m, p, kTetraFaces);
         },
         "1 vertices that belong to no face: 5"},
        {"collapsed", [](KMeshPatch& m) { Scaled(m, 0.0); }, "collapsed"},
        {"flat", [](KMeshPatch& m) {
             // With four collinear points, every triangle of the tetrahedron has zero area.
             BuildFromTriangles(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, kTetraFaces);
         },
         "collapsed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMeshPatch mesh;
        c.make(mesh);
        const std::string fault = DescribeModelFault(CheckMeshValidity(mesh));
        // An empty fragment means the model is usable, so the whole description must be empty.
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

TEST(MeshValidity, FiguresOfATetrahedron) {
    KMeshPatch mesh;
    shapes::MakeTetrahedron(mesh);
    const MeshValidity v = CheckMeshValidity(mesh);
    EXPECT_EQ(v.components, 1);
    EXPECT_EQ(v.nonManifoldEdges, 0);
    EXPECT_EQ(v.boundaryEdges, 0);
    EXPECT_TRUE(v.OrientationConsistent());
    // 4 vertices minus 6 edges plus 4 faces gives 2.
    EXPECT_EQ(v.Euler(), 2);
    EXPECT_NEAR(std::fabs(v.signedVolume), 1.0 / 6.0, 1e-12);
}

// Before any path search: same genus, both closed, facing the same way.
TEST(ModelPairCheck, GenusClosednessAndInsideOut) {
    KMeshPatch tetra, octa, torus, strip, inverted;
    shapes::MakeTetrahedron(tetra);
    shapes::MakeOctahedron(octa);
    shapes::MakeTorus(torus, 8, 6);
    shapes::MakeTwoTriangleStrip(strip);
    std::vector<int> f = kTetraFaces;
    // Swapping the second and third index of every triangle reverses all faces, turning the
    // tetrahedron inside out.
    for (size_t i = 0; i < f.size(); i += 3) std::swap(f[i + 1], f[i + 2]);
    BuildFromTriangles(inverted, kTetraPoints, f);

    EXPECT_EQ(CheckModelPair(tetra, octa), "");
    EXPECT_NE(CheckModelPair(tetra, torus).find("different genus: model 1 has genus 0, model 2 genus 1"),
              std::string::npos);
    EXPECT_NE(CheckModelPair(strip, octa).find("Model 1 is not closed"), std::string::npos);
    EXPECT_NE(CheckModelPair(octa, inverted).find("Model 2 is turned inside out"), std::string::npos);
}
