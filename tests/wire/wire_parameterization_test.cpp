#include "wire/wire_parameterization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nl/nl.h"
#include "support/shapes.h"
#include "wire/wire_meshes.h"
#include "wire/wire_network.h"

using wiretest::kPi;

namespace {

// A mesh with its network; the first patch is the one under test.
struct Network {
    KMeshPatch mesh;
    WirePatchConstruction wpc;
    std::vector<KMeshNode*> nodes;

    WirePatch* Patch(int i = 0) const {
        ZolPosition pos = wpc.m_pWireCollection->m_wirePatchList->GetHeadPosition();
        while (i-- > 0) pos = pos->next;
        return static_cast<WirePatch*>(pos->data);
    }
    void Build() {
        ComputeCornerAngles(&mesh);
        wpc.Construct(&mesh);
    }
    // Fixes the boundary (the patch's wire nodes) at f(x, y) of the node positions.
    template <class F>
    void FixBoundary(F f) {
        for (KMeshNode* n : nodes) n->m_bFixed = 0;
        for (WireNode* w : Items<WireNode>(*Patch()->m_wireNodeList)) {
            KMeshNode* n = w->m_pNode;
            n->m_bFixed = 1;
            f(n->m_coord[0], n->m_coord[1], n->m_param[0], n->m_param[1]);
        }
    }
};

void Affine(double x, double y, double& u, double& v) {
    u = 1.3 * x - 0.4 * y + 2.0;
    v = 0.7 * x + 0.9 * y - 1.0;
}

// Runs one solver path with the nl layer's direct solver on or off, restoring it afterwards.
struct SolverPath {
    const char* name;
    InteriorSolver solver;
    bool superlu;
};

bool Solve(WirePatch* patch, const SolverPath& path) {
    nlEnableExtension("SUPERLU", path.superlu ? NL_TRUE : NL_FALSE);
    const bool ok = SolveInteriorWith(patch, path.solver);
    nlEnableExtension("SUPERLU", NL_TRUE);
    return ok;
}

}  // namespace

TEST(MeanValueWeights, ReproducePlanarPositionsAndFallBackOnZeroLengthEdges) {
    KMeshPatch mesh;
    std::vector<char> boundary;
    std::vector<KMeshNode*> nodes = wiretest::MakeHexDisk(mesh, 5, 0.5, 0.0, &boundary);
    ComputeCornerAngles(&mesh);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (boundary[i]) continue;
        KMeshNode* q = nodes[i];
        const double total = ComputeMeanValueWeights(q);
        double sum = 0.0, sx = 0.0, sy = 0.0;
        for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) {
            KMeshNode* r = e->GetOtherNode(q);
            EXPECT_GT(r->m_weight, 0.0);
            sum += r->m_weight;
            sx += r->m_weight * (r->m_coord[0] - q->m_coord[0]);
            sy += r->m_weight * (r->m_coord[1] - q->m_coord[1]);
        }
        EXPECT_DOUBLE_EQ(total, sum);
        // Mean value coordinates have linear precision: the weighted neighbours average to q.
        EXPECT_NEAR(sx / total, 0.0, 1e-12);
        EXPECT_NEAR(sy / total, 0.0, 1e-12);
    }

    // A neighbour sitting on the centre: every neighbour gets weight 1.
    KMeshPatch fan;
    shapes::BuildFromTriangles(fan, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}},
                               {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1});
    ComputeCornerAngles(&fan);
    KMeshNode* centre = static_cast<KMeshNode*>(fan.m_nodeList.GetHead());
    EXPECT_EQ(ComputeMeanValueWeights(centre), 4.0);
    for (KMeshEdge* e : Items<KMeshEdge>(centre->m_edgeList))
        EXPECT_EQ(e->GetOtherNode(centre)->m_weight, 1.0);
}

class InteriorSolverPaths : public ::testing::TestWithParam<SolverPath> {};

// With an affine boundary the interior of a planar patch reproduces the affine map, whichever
// solver runs.
TEST_P(InteriorSolverPaths, ReproduceAnAffineBoundaryMap) {
    Network net;
    net.nodes = wiretest::MakeHexDisk(net.mesh, 8, 0.5, 0.0);
    net.Build();
    net.FixBoundary(Affine);
    for (KMeshNode* n : net.nodes) {
        if (n->m_bFixed) continue;
        n->m_param[0] = n->m_param[1] = 1e30;  // stale scratch must not leak into the result
    }
    ASSERT_TRUE(Solve(net.Patch(), GetParam()));
    for (KMeshNode* n : net.nodes) {
        double u, v;
        Affine(n->m_coord[0], n->m_coord[1], u, v);
        EXPECT_NEAR(n->m_param[0], u, 1e-9);
        EXPECT_NEAR(n->m_param[1], v, 1e-9);
    }
}

// A curved patch with its boundary on a convex polygon maps one-to-one: no triangle flips.
TEST_P(InteriorSolverPaths, MapACurvedDiskWithoutFlipsOntoAConvexBoundary) {
    Network net;
    net.nodes = wiretest::MakeHexDisk(net.mesh, 9, 0.6, 2.5);
    net.Build();
    net.FixBoundary([](double x, double y, double& u, double& v) {
        const double a = std::atan2(y, x);
        u = 3.0 * std::cos(a);
        v = 2.0 * std::sin(a);
    });
    ASSERT_TRUE(Solve(net.Patch(), GetParam()));
    int flipped = 0;
    for (KMeshFace* f : Items<KMeshFace>(net.mesh.m_faceList))
        if (!(wiretest::ParamArea(f) > 0.0)) ++flipped;
    EXPECT_EQ(flipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Wire, InteriorSolverPaths,
                         ::testing::Values(SolverPath{"SuperLU", InteriorSolver::kNL, true},
                                           SolverPath{"ConjugateGradient", InteriorSolver::kNL, false},
                                           SolverPath{"KernelBiCG", InteriorSolver::kKernel, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// 10000 free nodes go to the nl layer, 10001 to the kernel solver; both paths agree. The free
// nodes form 10 x 10 islands of 10 x 10 between fixed grid lines, which keeps the iterative solve
// short; the 10001st free node joins two islands across a line.
TEST(SolveInterior, SwitchesSolverAboveTenThousandFreeNodes) {
    EXPECT_EQ(ChooseInteriorSolver(kMaxNLFreeNodes), InteriorSolver::kNL);
    EXPECT_EQ(ChooseInteriorSolver(kMaxNLFreeNodes + 1), InteriorSolver::kKernel);
    const int size = 10 * 11 + 1;
    for (const InteriorSolver expected : {InteriorSolver::kNL, InteriorSolver::kKernel}) {
        Network net;
        net.nodes = wiretest::MakeGrid(net.mesh, size, size, 0.4);
        net.Build();
        int freeCount = 0;
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) {
                KMeshNode* n = net.nodes[j * size + i];
                n->m_bFixed = (i % 11 == 0 || j % 11 == 0) ? 1 : 0;
                if (expected == InteriorSolver::kKernel && i == 11 && j == 5) n->m_bFixed = 0;
                freeCount += n->m_bFixed ? 0 : 1;
                const double x = n->m_coord[0] / size, y = n->m_coord[1] / size;
                n->m_param[0] = x * x + 0.2 * std::sin(3.0 * y);
                n->m_param[1] = y + 0.1 * std::cos(4.0 * x);
            }
        ASSERT_EQ(freeCount, expected == InteriorSolver::kNL ? 10000 : 10001);

        std::vector<double> result[3];
        auto collect = [&](std::vector<double>& out) {
            for (KMeshNode* n : net.nodes) out.insert(out.end(), {n->m_param[0], n->m_param[1]});
        };
        ASSERT_TRUE(SolveInterior(net.Patch()));
        collect(result[0]);
        ASSERT_TRUE(SolveInteriorWith(net.Patch(), InteriorSolver::kNL));
        collect(result[1]);
        ASSERT_TRUE(SolveInteriorWith(net.Patch(), InteriorSolver::kKernel));
        collect(result[2]);
        // The picked path gives exactly its own result.
        EXPECT_EQ(result[0], result[expected == InteriorSolver::kNL ? 1 : 2]);
        double diff = 0.0;
        for (size_t i = 0; i < result[1].size(); ++i)
            diff = std::max(diff, std::fabs(result[1][i] - result[2][i]));
        EXPECT_LE(diff, 1e-8);
        EXPECT_GT(diff, 0.0);  // two different computations, not one run twice
    }
}

// A memo hands back exactly what solving gives, and only for the same system on the same solver
// path: the nl layer's direct and iterative solves differ in their last bits, and a changed
// boundary changes the answer.
TEST(InteriorSolveMemo, GivesWhatSolvingGivesForTheSameSystemOnly) {
    Network net;
    net.nodes = wiretest::MakeHexDisk(net.mesh, 9, 0.6, 2.5);
    net.Build();
    auto boundary = [&](double scale) {
        net.FixBoundary([scale](double x, double y, double& u, double& v) {
            const double a = std::atan2(y, x);
            u = scale * std::cos(a);
            v = 2.0 * std::sin(a);
        });
    };
    auto params = [&] {
        std::vector<double> p;
        for (KMeshNode* n : net.nodes) p.insert(p.end(), {n->m_param[0], n->m_param[1]});
        return p;
    };
    const SolverPath direct{"SuperLU", InteriorSolver::kNL, true},
        iterative{"CG", InteriorSolver::kNL, false};
    std::vector<double> expected[3];  // direct, iterative, direct on another boundary
    for (int k = 0; k < 3; ++k) {
        boundary(k == 2 ? 2.5 : 3.0);
        ASSERT_TRUE(Solve(net.Patch(), k == 1 ? iterative : direct));
        expected[k] = params();
    }
    ASSERT_NE(expected[0], expected[1]);

    InteriorSolveMemo memo;
    InteriorSolveMemo inert;  // a nested memo changes nothing
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", system " << k);
            boundary(k == 2 ? 2.5 : 3.0);
            for (KMeshNode* n : net.nodes)
                if (!n->m_bFixed) n->m_param[0] = n->m_param[1] = 1e30;
            ASSERT_TRUE(Solve(net.Patch(), k == 1 ? iterative : direct));
            EXPECT_EQ(params(), expected[k]);
        }
}

// A region without a boundary (closed mesh cut by nothing): nothing is fixed, so nothing can be
// solved. The failure is reported and every node still gets a finite parameter.
TEST(SolveInterior, ReportsAPatchWithoutBoundary) {
    Network net;
    shapes::MakeIcosphere(net.mesh, 2);
    net.nodes = wiretest::NodeArray(net.mesh);
    testing::internal::CaptureStdout();
    net.Build();
    for (KMeshNode* n : net.nodes) n->m_param[0] = n->m_param[1] = NAN;
    ProgressiveWireParameterization progressive;
    EXPECT_FALSE(progressive.Parameterize(net.Patch()));
    ShapePreserveParameterization shape;
    EXPECT_FALSE(shape.Parameterize(net.wpc.m_pWireCollection->m_wirePatchList));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: SolveInterior: 162 free nodes of patch 1 have no path to a fixed node\n"),
              std::string::npos);
    EXPECT_NE(out.find("ERROR: ShapePreserveParameterization: patch 1 has no corner triangle\n"),
              std::string::npos);
    for (KMeshNode* n : net.nodes) EXPECT_TRUE(std::isfinite(n->m_param[0]) && std::isfinite(n->m_param[1]));
}

// A flat triangular patch placed askew in space, corners A, B, C at lattice corners. The boundary
// nodes lie on the straight sides (the caller's job), so the result is the patch itself.
TEST(ShapePreserveParameterization, MapsAFlatPatchOntoItsCornerTriangle) {
    const int N = 8;
    std::vector<shapes::Vec3> pts;
    std::vector<int> tri;
    std::vector<std::vector<int>> id(N + 1, std::vector<int>(N + 1, -1));
    wiretest::Noise noise(3);
    // Lattice i a + j b in a tilted plane: a = (1, 0.2, 0.5), b = (0.3, 1, -0.4).
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i + j <= N; ++i) {
            double s = i, t = j;
            if (i > 0 && j > 0 && i + j < N) {
                s += 0.3 * noise();
                t += 0.3 * noise();
            }
            id[i][j] = static_cast<int>(pts.size());
            pts.push_back({s + 0.3 * t + 5.0, 0.2 * s + t - 1.0, 0.5 * s - 0.4 * t + 2.0});
        }
    for (int j = 0; j < N; ++j)
        for (int i = 0; i + j < N; ++i) {
            tri.insert(tri.end(), {id[i][j], id[i + 1][j], id[i][j + 1]});
            if (i + j + 2 <= N) tri.insert(tri.end(), {id[i + 1][j], id[i + 1][j + 1], id[i][j + 1]});
        }
    Network net;
    shapes::BuildFromTriangles(net.mesh, pts, tri);
    net.nodes = wiretest::NodeArray(net.mesh);
    KMeshNode* A = net.nodes[id[0][0]];
    KMeshNode* B = net.nodes[id[N][0]];
    KMeshNode* C = net.nodes[id[0][N]];
    A->m_nFeatureIndex = 0;
    B->m_nFeatureIndex = 1;
    C->m_nFeatureIndex = 2;
    net.Build();
    WirePatch* patch = net.Patch();
    patch->m_corners[0] = A;
    patch->m_corners[1] = B;
    patch->m_corners[2] = C;
    for (KMeshNode* n : net.nodes) {
        n->m_bFixed = 0;
        for (int k = 0; k < 3; ++k) n->m_domainCoord[k] = n->m_coord[k];
    }
    for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList)) w->m_pNode->m_bFixed = 1;
    // A patch without corners in the same list is skipped and reported; the other is still done.
    WirePatch cornerless;
    ZolObList list;
    list.AddTail(&cornerless);
    list.AddTail(patch);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ShapePreserveParameterization().Parameterize(&list));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: ShapePreserveParameterization: patch 0 has no corner triangle\n");

    auto dist = [](const KMeshNode* p, const KMeshNode* q) {
        const double d[3] = {p->m_coord[0] - q->m_coord[0], p->m_coord[1] - q->m_coord[1],
                             p->m_coord[2] - q->m_coord[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    const double ab = dist(A, B), ac = dist(A, C), bc = dist(B, C);
    EXPECT_NEAR(A->m_param[0], 0.0, 1e-12);
    EXPECT_NEAR(A->m_param[1], 0.0, 1e-12);
    EXPECT_NEAR(B->m_param[0], ab, 1e-12);
    EXPECT_NEAR(B->m_param[1], 0.0, 1e-12);
    const double cu = (ab * ab + ac * ac - bc * bc) / (2 * ab);
    EXPECT_NEAR(C->m_param[0], cu, 1e-12);
    EXPECT_NEAR(C->m_param[1], std::sqrt(ac * ac - cu * cu), 1e-12);
    for (int i = 0; i <= N; ++i) {
        // Boundary node on AB keeps its arc-length position.
        EXPECT_NEAR(net.nodes[id[i][0]]->m_param[0], dist(A, net.nodes[id[i][0]]), 1e-12);
        EXPECT_NEAR(net.nodes[id[i][0]]->m_param[1], 0.0, 1e-12);
    }
    for (KMeshNode* n : net.nodes)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n->m_domainCoord[k], n->m_coord[k], 1e-9);
    for (KMeshFace* f : Items<KMeshFace>(*patch->m_faceList)) {
        EXPECT_GT(wiretest::ParamArea(f), 0.0);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(f->m_cornerU[k - 1], f->GetNode(k)->m_param[0]);
            EXPECT_EQ(f->m_cornerV[k - 1], f->GetNode(k)->m_param[1]);
        }
    }
    EXPECT_EQ(patch->m_cornerUV[1][0], B->m_param[0]);
    EXPECT_EQ(patch->m_cornerUV[2][1], C->m_param[1]);
}

// A square grid patch with its four corners as feature points, laid out as the square it is.
struct ProgressiveCase {
    const char* name;
    int order[4];         // positions in the boundary order (0,0), (4,0), (4,4), (0,4)
    double cornerAngle;   // m_normalizedAngle given to the corners
    bool exact;           // the layout reproduces the grid
    const char* message;  // expected in the output
};

class ProgressiveLayouts : public ::testing::TestWithParam<ProgressiveCase> {};

TEST_P(ProgressiveLayouts, LayCornersAndSpreadTheBoundaryByArcLength) {
    const ProgressiveCase& c = GetParam();
    Network net;
    net.nodes = wiretest::MakeGrid(net.mesh, 5, 5, 0.4);
    KMeshNode* corners[4] = {net.nodes[0], net.nodes[4], net.nodes[24], net.nodes[20]};
    for (int k = 0; k < 4; ++k) corners[k]->m_nFeatureIndex = k;
    net.Build();
    WirePatch* patch = net.Patch();
    for (int k = 0; k < 4; ++k) patch->m_cornerNodeList->AddTail(corners[c.order[k]]);
    for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList))
        if (w->m_pNode->m_nFeatureIndex >= 0) w->m_normalizedAngle = c.cornerAngle;
    for (KMeshNode* n : net.nodes) n->m_param[0] = n->m_param[1] = NAN;

    testing::internal::CaptureStdout();
    const bool ok = ProgressiveWireParameterization().Parameterize(patch);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.exact);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    for (KMeshNode* n : net.nodes) {
        ASSERT_TRUE(std::isfinite(n->m_param[0]) && std::isfinite(n->m_param[1]));
        if (c.exact) {
            // The layout turns by 3.141592654 - angle, a few 1e-10 off a right angle.
            EXPECT_NEAR(n->m_param[0], n->m_coord[0], 1e-8);
            EXPECT_NEAR(n->m_param[1], n->m_coord[1], 1e-8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wire, ProgressiveLayouts,
    ::testing::Values(ProgressiveCase{"Square", {0, 1, 2, 3}, kPi / 2, true, ""},
                      // Corners 0 and 2 are joined by no curve: "false", side length -1.
                      ProgressiveCase{"CornerPairWithoutCurve", {0, 2, 1, 3}, kPi / 2, false, "false"},
                      ProgressiveCase{"AnglesNotSet",
                                      {0, 1, 2, 3},
                                      -1.0,
                                      false,
                                      "WARNING: LayoutCorners: corner 1 of patch 1 has no corner angle\n"}),
    [](const auto& info) { return std::string(info.param.name); });
