// The mapping stage of the direct method on pairs built in code: octahedra cut along their edges
// into eight patches, flat (where the map is known exactly) and blown up onto a sphere and an
// ellipsoid; the shape-preserving weights, the parameter transfer between patches and the two
// quality measures.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "crossparam/direct/patch_mapping.h"
#include "crossparam/direct/smoothing.h"
#include "kernel/geometry.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"
#include "support/mesh_check.h"
#include "support/shapes.h"
#include "wire/map_quality.h"
#include "wire/wire_meshes.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

using shapes::Vec3;

// Octahedron with every face split into k x k triangles. Its six corners become feature points
// 0..5 and its twelve edges the paths of the base domain (included edges), as the direct method
// leaves them; edges that join two path nodes without being on a path are split, as the method's
// last step before the mapping does. onSphere pushes the points onto the unit sphere, then scale
// and shift are applied per axis.
void MakeCutOctahedron(KMeshPatch& mesh, int k, bool onSphere, Vec3 scale = {1, 1, 1},
                       Vec3 shift = {0, 0, 0}) {
    const Vec3 corner[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                             {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    std::vector<Vec3> points;
    std::map<std::pair<long, long>, int> index;  // lattice point (in barycentric steps) -> node
    std::vector<int> tri;
    auto key = [&](int f, int i, int j) {
        // Points shared by faces are identified by their exact integer position on the octahedron.
        const Vec3& a = corner[faces[f][0]];
        const Vec3& b = corner[faces[f][1]];
        const Vec3& c = corner[faces[f][2]];
        const int l = k - i - j;
        const long x = std::lround(l * a.x + i * b.x + j * c.x), y = std::lround(l * a.y + i * b.y + j * c.y),
                   z = std::lround(l * a.z + i * b.z + j * c.z);
        return std::make_pair(x * 10000 + y, z);
    };
    auto node = [&](int f, int i, int j) {
        const auto id = key(f, i, j);
        auto it = index.find(id);
        if (it != index.end()) return it->second;
        const Vec3& a = corner[faces[f][0]];
        const Vec3& b = corner[faces[f][1]];
        const Vec3& c = corner[faces[f][2]];
        const double l = double(k - i - j) / k, u = double(i) / k, v = double(j) / k;
        Vec3 p{l * a.x + u * b.x + v * c.x, l * a.y + u * b.y + v * c.y, l * a.z + u * b.z + v * c.z};
        if (onSphere) {
            const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            p = {p.x / n, p.y / n, p.z / n};
        }
        p = {p.x * scale.x + shift.x, p.y * scale.y + shift.y, p.z * scale.z + shift.z};
        points.push_back(p);
        return index[id] = static_cast<int>(points.size()) - 1;
    };
    for (int f = 0; f < 8; ++f)
        for (int i = 0; i < k; ++i)
            for (int j = 0; i + j < k; ++j) {
                tri.insert(tri.end(), {node(f, i, j), node(f, i + 1, j), node(f, i, j + 1)});
                if (i + j + 1 < k)
                    tri.insert(tri.end(), {node(f, i + 1, j), node(f, i + 1, j + 1), node(f, i, j + 1)});
            }
    shapes::BuildFromTriangles(mesh, points, tri);

    std::vector<KMeshNode*> nodes = wiretest::NodeArray(mesh);
    // Corners: lattice points equal to k times an octahedron vertex.
    for (int c = 0; c < 6; ++c) {
        const auto id = std::make_pair(std::lround(k * corner[c].x) * 10000 + std::lround(k * corner[c].y),
                                       std::lround(k * corner[c].z));
        KMeshNode* n = nodes[index.at(id)];
        n->m_nFeatureIndex = c;
        n->m_bIncluded = 1;
    }
    // Paths: the nodes along the octahedron's edges and the edges between them are included.
    for (int f = 0; f < 8; ++f)
        for (int side = 0; side < 3; ++side)
            for (int s = 0; s < k; ++s) {
                // Walk side `side` of face f: from corner side to corner side + 1.
                auto at = [&](int t) {
                    const int a = side, b = (side + 1) % 3;
                    int w[3] = {0, 0, 0};
                    w[a] = k - t;
                    w[b] = t;
                    return nodes[node(f, w[1], w[2])];
                };
                KMeshNode* p = at(s);
                KMeshNode* q = at(s + 1);
                p->m_bIncluded = q->m_bIncluded = 1;
                if (KMeshEdge* e = FindEdge(p, q)) e->m_bIncluded = 1;
            }
    std::vector<KMeshEdge*> chords;
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        if (e->m_pStartNode->m_bIncluded && e->m_pEndNode->m_bIncluded && !e->m_bIncluded)
            chords.push_back(e);
    for (KMeshEdge* e : chords) addMidEdgeNode(&mesh, e);
}

// A mesh with the faces of mesh and its nodes at their images (m_coord and m_mappedCoord), the
// original positions in m_sourceCoord.
void MakeImage(const KMeshPatch& mesh, KMeshPatch& image) {
    std::vector<Vec3> points;
    std::map<const KMeshNode*, int> number;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        number[n] = static_cast<int>(points.size());
        points.push_back({n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]});
    }
    std::vector<int> tri;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList))
        for (int c = 1; c <= 3; ++c) tri.push_back(number[f->GetNode(c)]);
    shapes::BuildFromTriangles(image, points, tri);
    auto src = Items<KMeshNode>(mesh.m_nodeList).begin();
    for (KMeshNode* n : Items<KMeshNode>(image.m_nodeList)) {
        for (int c = 0; c < 3; ++c) {
            n->m_sourceCoord[c] = (*src)->m_sourceCoord[c];
            n->m_mappedCoord[c] = n->m_coord[c];
        }
        ++src;
    }
}

TEST(PatchMapping, FlatPairsMapExactlyByTheSimilarity) {
    // Different tessellations of the same flat octahedron, the second scaled by 2 and moved: the
    // map must be that similarity, whatever the patches' nodes do.
    KMeshPatch S, T;
    MakeCutOctahedron(S, 6, false);
    MakeCutOctahedron(T, 9, false, {2, 2, 2}, {0.5, -1, 3});
    ASSERT_TRUE(ValidateMesh(S));
    ASSERT_TRUE(ValidateMesh(T));
    PatchMapping mapping;
    ASSERT_TRUE(mapping.BuildAndMap(&S, &T));
    const MappingStats& stats = mapping.Stats();
    EXPECT_TRUE(stats.completed);
    EXPECT_EQ(stats.patchCount[0], 8);
    EXPECT_EQ(stats.patchCount[1], 8);
    EXPECT_EQ(stats.failedNodes, 0);
    double worst = 0.0;
    for (KMeshNode* n : Items<KMeshNode>(S.m_nodeList)) {
        const double expect[3] = {2 * n->m_sourceCoord[0] + 0.5, 2 * n->m_sourceCoord[1] - 1,
                                  2 * n->m_sourceCoord[2] + 3};
        worst = std::max(worst, Distance3(expect, n->m_mappedCoord));
    }
    EXPECT_LT(worst, 1e-6);
    for (KMeshNode* n : Items<KMeshNode>(S.m_nodeList)) EXPECT_EQ(n->m_bIncluded, 0);
}

TEST(PatchMapping, SphereOntoEllipsoidHasNoFoldAndStaysOnTheSurface) {
    KMeshPatch S, T;
    MakeCutOctahedron(S, 7, true);
    MakeCutOctahedron(T, 10, true, {1.0, 0.6, 0.4});
    PatchMapping mapping;
    ASSERT_TRUE(mapping.BuildAndMap(&S, &T));
    EXPECT_TRUE(mapping.Stats().completed);
    EXPECT_EQ(mapping.Stats().failedNodes, 0);

    KMeshPatch image;
    MakeImage(S, image);
    EXPECT_LT(MaxDistanceToSurface(image, T), 1e-9);
    const FlipCount flips = CountFlippedTriangles(image, T);
    EXPECT_EQ(flips.flipped, 0);
    EXPECT_EQ(flips.degenerate, 0);
    const double stretch = ComputeStretch(&image, false);
    EXPECT_GE(stretch, 1.0);
    EXPECT_LT(stretch, 1.5);
    // Feature points land on their partners.
    std::map<int, const KMeshNode*> partner;
    for (KMeshNode* n : Items<KMeshNode>(T.m_nodeList))
        if (n->m_nFeatureIndex >= 0) partner[n->m_nFeatureIndex] = n;
    for (KMeshNode* n : Items<KMeshNode>(S.m_nodeList)) {
        if (n->m_nFeatureIndex >= 0) {
            EXPECT_LT(Distance3(n->m_mappedCoord, partner[n->m_nFeatureIndex]->m_coord), 1e-12);
        }
    }
}

TEST(PatchMapping, MirroredModelHasNoPartnerPatches) {
    // Feature points 2 and 3 (+y and -y) swapped on model 2 make it the mirror image of model 1:
    // every triangle of feature points runs the other way round, so no patch has a partner.
    KMeshPatch S, T;
    MakeCutOctahedron(S, 4, true);
    MakeCutOctahedron(T, 4, true);
    for (KMeshNode* n : Items<KMeshNode>(T.m_nodeList))
        if (n->m_nFeatureIndex == 2 || n->m_nFeatureIndex == 3) n->m_nFeatureIndex = 5 - n->m_nFeatureIndex;
    PatchMapping mapping;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(mapping.BuildAndMap(&S, &T));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: patches mismatch!\n"), std::string::npos);
    EXPECT_FALSE(mapping.Stats().completed);
}

TEST(PatchMapping, TransferUnfoldsAcrossTheSharedSide) {
    const double kPiThird = std::acos(0.5);
    // P = (a, b, c) and Q = (b, a, d) share side ab; Q is folded up by 60 degrees about it. A point
    // of Q keeps its distances to a and b and lands on the far side of ab in P's domain.
    KMeshPatch mesh;
    mesh.AddNode(0, 0, 0);                                       // a
    mesh.AddNode(2, 0, 0);                                       // b
    mesh.AddNode(0.7, 1.5, 0);                                   // c
    mesh.AddNode(1.2, -std::cos(kPiThird), std::sin(kPiThird));  // d, folded
    KMeshNode* nodes[4];
    int k = 0;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) nodes[k++] = n;
    WirePatch P, Q;
    P.m_corners[0] = nodes[0];
    P.m_corners[1] = nodes[1];
    P.m_corners[2] = nodes[2];
    Q.m_corners[0] = nodes[1];
    Q.m_corners[1] = nodes[0];
    Q.m_corners[2] = nodes[3];
    CornerFrame fp, fq;
    ASSERT_TRUE(fp.Set(nodes[0]->m_coord, nodes[1]->m_coord, nodes[2]->m_coord));
    ASSERT_TRUE(fq.Set(nodes[1]->m_coord, nodes[0]->m_coord, nodes[3]->m_coord));
    for (int j = 0; j < 3; ++j) {
        fp.ProjectToCornerFrame(P.m_corners[j]->m_coord, P.m_cornerUV[j][0], P.m_cornerUV[j][1]);
        fq.ProjectToCornerFrame(Q.m_corners[j]->m_coord, Q.m_cornerUV[j][0], Q.m_cornerUV[j][1]);
    }
    KMeshNode n;
    const double w[3] = {0.3, 0.5, 0.2};  // inside Q
    for (int c = 0; c < 3; ++c)
        n.m_domainCoord[c] =
            w[0] * nodes[1]->m_coord[c] + w[1] * nodes[0]->m_coord[c] + w[2] * nodes[3]->m_coord[c];
    fq.ProjectToCornerFrame(n.m_domainCoord, n.m_param[0], n.m_param[1]);
    double X[2];
    PatchMapping::TransferParameter(&P, &Q, &n, X);
    const double da = Distance3(n.m_domainCoord, nodes[0]->m_coord);
    const double db = Distance3(n.m_domainCoord, nodes[1]->m_coord);
    EXPECT_NEAR(std::hypot(X[0] - P.m_cornerUV[0][0], X[1] - P.m_cornerUV[0][1]), da, 1e-9);
    EXPECT_NEAR(std::hypot(X[0] - P.m_cornerUV[1][0], X[1] - P.m_cornerUV[1][1]), db, 1e-9);
    EXPECT_LT(X[1], 0.0);  // c is above ab in P's frame, the point below
}

TEST(PatchMapping, NodeOutsideEveryFaceIsReportedAndPlacedOnTheNearestFace) {
    // T patch: one face covering only the lower-left half of its corner triangle (0,0) (2,0) (0,2).
    KMeshPatch T;
    shapes::MakeTriangle(T);
    KMeshFace* face = static_cast<KMeshFace*>(T.m_faceList.GetHead());
    face->EnsureCornerArrays();
    WirePatch P, Q;
    KMeshNode corners[3];
    const double uv[3][2] = {{0, 0}, {2, 0}, {0, 2}};
    int k = 0;
    for (KMeshNode* n : Items<KMeshNode>(T.m_nodeList)) {
        std::copy(n->m_coord, n->m_coord + 3, n->m_sourceCoord);
        face->m_cornerU[FaceCornerOf(face, n) - 1] = n->m_coord[0];
        face->m_cornerV[FaceCornerOf(face, n) - 1] = n->m_coord[1];
        Q.m_corners[k] = n;
        ++k;
    }
    for (int j = 0; j < 3; ++j) {
        corners[j].m_nFeatureIndex = j;
        corners[j].m_domainCoord[0] = uv[j][0];
        corners[j].m_domainCoord[1] = uv[j][1];
        P.m_corners[j] = &corners[j];
        for (int c = 0; c < 2; ++c) P.m_cornerUV[j][c] = Q.m_cornerUV[j][c] = uv[j][c];
    }
    P.m_nIndex = Q.m_nIndex = 1;
    Q.m_faceList->AddTail(face);
    Q.BuildGrid();
    KMeshNode n;
    n.m_nIndex = 7;
    n.m_param[0] = n.m_domainCoord[0] = 1.2;
    n.m_param[1] = n.m_domainCoord[1] = 0.6;
    P.m_nodeList->AddTail(&n);

    PatchMapping mapping;
    WirePatch* sp[1] = {&P};
    WirePatch* tp[1] = {&Q};
    testing::internal::CaptureStdout();
    EXPECT_EQ(mapping.MapNodes(sp, tp, 1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Processing failed at Node 7 on WirePatch 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Total failed cased number 1\n"), std::string::npos) << out;
    EXPECT_EQ(mapping.Stats().nearestFaceNodes, 1);
    // The nearest point of the face to (1.2, 0.6) is (0.8, 0.2) on its long side.
    const double expect[3] = {0.8, 0.2, 0.0};
    EXPECT_LT(Distance3(n.m_mappedCoord, expect), 1e-12);
    for (int j = 0; j < 3; ++j)
        EXPECT_LT(Distance3(corners[j].m_mappedCoord, Q.m_corners[j]->m_coord), 1e-15);
    Q.m_faceList->RemoveAll();
}

TEST(ShapePreservingWeights, PositiveSumToOneAndReproduceAFlatRing) {
    for (double bump : {0.0, 0.8}) {
        KMeshPatch mesh;
        std::vector<char> boundary;
        const std::vector<KMeshNode*> nodes = wiretest::MakeHexDisk(mesh, 3, 0.4, bump, &boundary);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (boundary[i]) continue;
            std::vector<KMeshNode*> ring;
            std::vector<double> weights;
            ASSERT_TRUE(ComputeShapePreservingWeights(nodes[i], ring, weights));
            ASSERT_EQ(ring.size(), weights.size());
            EXPECT_EQ(static_cast<int>(ring.size()), nodes[i]->m_edgeList.GetCount());
            double sum = 0.0, x = 0.0, y = 0.0;
            for (size_t r = 0; r < ring.size(); ++r) {
                EXPECT_GT(weights[r], 0.0);
                sum += weights[r];
                x += weights[r] * ring[r]->m_coord[0];
                y += weights[r] * ring[r]->m_coord[1];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
            if (bump == 0.0) {  // linear precision in the plane
                EXPECT_NEAR(x, nodes[i]->m_coord[0], 1e-9);
                EXPECT_NEAR(y, nodes[i]->m_coord[1], 1e-9);
            }
        }
    }
}

// One triangle in the xy plane mapped by a linear map of the plane.
double StretchOfLinearMap(double a, double b, double c, double d) {
    KMeshPatch mesh;
    shapes::MakeTriangle(mesh);
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        const double x = n->m_coord[0], y = n->m_coord[1];
        n->m_sourceCoord[0] = x;
        n->m_sourceCoord[1] = y;
        n->m_mappedCoord[0] = a * x + b * y;
        n->m_mappedCoord[1] = c * x + d * y;
        n->m_mappedCoord[2] = 0.0;
    }
    return ComputeStretch(&mesh, false);
}

TEST(MapQuality, StretchMeasuresShapeDistortionOnly) {
    const double kRot = std::cos(0.7), kSin = std::sin(0.7);
    EXPECT_NEAR(StretchOfLinearMap(1, 0, 0, 1), 1.0, 1e-12);
    EXPECT_NEAR(StretchOfLinearMap(3 * kRot, -3 * kSin, 3 * kSin, 3 * kRot), 1.0, 1e-12);  // similarity
    // Singular values 4 and 1, normalised to equal area: 2 and 1/2.
    EXPECT_NEAR(StretchOfLinearMap(4, 0, 0, 1), std::sqrt((4.0 + 0.25) / 2.0), 1e-12);
    EXPECT_EQ(StretchOfLinearMap(1, 1, 1, 1), 0.0);  // the image has no area: nothing counts
}

TEST(MapQuality, FlippedTrianglesAreTheOnesFacingAgainstTheTarget) {
    KMeshPatch target, same, reversed, squashed;
    shapes::MakeIcosphere(target, 2);
    shapes::MakeIcosphere(same, 2);
    EXPECT_EQ(CountFlippedTriangles(same, target).flipped, 0);
    EXPECT_EQ(CountFlippedTriangles(same, target).faces, target.GetFaceCount());
    EXPECT_LT(MaxDistanceToSurface(same, target), 1e-12);

    // The same faces listed clockwise: every one of them faces inwards.
    std::vector<Vec3> points;
    for (KMeshNode* n : Items<KMeshNode>(target.m_nodeList))
        points.push_back({n->m_coord[0], n->m_coord[1], n->m_coord[2]});
    std::vector<int> tri;
    for (KMeshFace* f : Items<KMeshFace>(target.m_faceList))
        for (int c : {1, 3, 2}) tri.push_back(f->GetNode(c)->m_nIndex - 1);
    shapes::BuildFromTriangles(reversed, points, tri);
    std::vector<char> perFace;
    EXPECT_EQ(CountFlippedTriangles(reversed, target, &perFace).flipped, target.GetFaceCount());
    for (char m : perFace) EXPECT_EQ(m, 1);

    // All nodes on one point: every face degenerate, none judged.
    for (Vec3& p : points) p = {0.3, 0.2, 0.1};
    shapes::BuildFromTriangles(squashed, points, tri);
    const FlipCount flat = CountFlippedTriangles(squashed, target);
    EXPECT_EQ(flat.degenerate, target.GetFaceCount());
    EXPECT_EQ(flat.flipped, 0);
}

}  // namespace
