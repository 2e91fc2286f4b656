#include "nl/nl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Dense rows a x = b, given to the layer row by row (right-hand side parameter -b).
struct DenseSystem {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
};

struct SolverSetup {
    const char* name;
    NLint solver;
    NLint preconditioner;
};

// Builds the system in a fresh context, solves it and returns the unknowns; ok and the captured
// console output tell how it went. Coefficients are split in two halves to check that repeated
// entries add up.
std::vector<double> SolveDense(const DenseSystem& s, const SolverSetup& setup, bool& ok, std::string& out,
                               int maxIterations = 1000, bool leastSquares = false) {
    const int n = static_cast<int>(s.a[0].size());
    testing::internal::CaptureStdout();
    nlNewContext();
    nlSolverParameteri(NL_SOLVER, setup.solver);
    nlSolverParameteri(NL_PRECONDITIONER, setup.preconditioner);
    nlSolverParameteri(NL_NB_VARIABLES, n);
    nlSolverParameteri(NL_LEAST_SQUARES, leastSquares ? NL_TRUE : NL_FALSE);
    nlSolverParameteri(NL_MAX_ITERATIONS, maxIterations);
    nlSolverParameterd(NL_THRESHOLD, 1e-12);
    nlBegin(NL_SYSTEM);
    for (int i = 0; i < n; ++i) nlSetVariable(i, 0.0);
    nlBegin(NL_MATRIX);
    for (size_t r = 0; r < s.a.size(); ++r) {
        nlRowParameterd(NL_RIGHT_HAND_SIDE, -s.b[r]);
        nlBegin(NL_ROW);
        for (int j = n - 1; j >= 0; --j)
            if (s.a[r][j] != 0.0) {
                nlCoefficient(j, 0.25 * s.a[r][j]);
                nlCoefficient(j, 0.75 * s.a[r][j]);
            }
        nlEnd(NL_ROW);
    }
    nlEnd(NL_MATRIX);
    nlEnd(NL_SYSTEM);
    ok = nlSolve() == NL_TRUE;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = nlGetVariable(i);
    nlDeleteContext(nlGetCurrent());
    out = testing::internal::GetCapturedStdout();
    return x;
}

// A nonsymmetric, diagonally dominant system with the solution (1, -2, 3, 0.5) and a symmetric
// positive definite one with the solution (1, 2, 3).
const DenseSystem kNonsymmetric = {{{4, 1, 0, 0.5}, {-1, 5, 2, 0}, {0, 1, 6, -2}, {1, 0, 1, 3}},
                                   {2.25, -5, 15, 5.5}};
const DenseSystem kSymmetric = {{{4, 1, 0}, {1, 3, -1}, {0, -1, 2}}, {6, 4, 4}};

class NlSolvers : public ::testing::TestWithParam<SolverSetup> {};

TEST_P(NlSolvers, SolveSquareSystems) {
    bool ok = false;
    std::string out;
    std::vector<double> x = SolveDense(kNonsymmetric, GetParam(), ok, out);
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, "");
    const double expected[4] = {1, -2, 3, 0.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10);
    x = SolveDense(kSymmetric, GetParam(), ok, out);
    EXPECT_TRUE(ok) << out;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Nl, NlSolvers,
                         ::testing::Values(SolverSetup{"PermutedSuperLU", NL_PERM_SUPERLU_EXT,
                                                       NL_PRECOND_NONE},
                                           SolverSetup{"SuperLU", NL_SUPERLU_EXT, NL_PRECOND_NONE},
                                           SolverSetup{"JacobiCG", NL_CG, NL_PRECOND_JACOBI},
                                           SolverSetup{"PlainCG", NL_CG, NL_PRECOND_NONE}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two interleaved copies of one block (as the u and v unknowns of a parameterization) and a
// different block after them: each block gets its own solution.
TEST(Nl, SolvesIndependentBlocks) {
    DenseSystem s;
    const int n = 11;
    auto row = [&]() { return std::vector<double>(n, 0.0); };
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 4; ++i) {
            std::vector<double> r = row();
            for (int j = 0; j < 4; ++j) r[2 * j + copy] = kNonsymmetric.a[i][j];
            s.a.push_back(r);
            s.b.push_back(copy == 0 ? kNonsymmetric.b[i] : 2 * kNonsymmetric.b[i]);
        }
    for (int i = 0; i < 3; ++i) {
        std::vector<double> r = row();
        for (int j = 0; j < 3; ++j) r[8 + j] = kSymmetric.a[i][j];
        s.a.push_back(r);
        s.b.push_back(kSymmetric.b[i]);
    }
    bool ok = false;
    std::string out;
    const std::vector<double> x = SolveDense(s, {"lu", NL_PERM_SUPERLU_EXT, NL_PRECOND_NONE}, ok, out);
    ASSERT_TRUE(ok) << out;
    const double expected[n] = {1, 2, -2, -4, 3, 6, 0.5, 1, 1, 2, 3};
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12) << i;
}

// A large block is factorized with pivots kept on the diagonal where they are not too small: a
// long nonsymmetric chain, and at its end two rows whose diagonals are near zero, which still need
// their rows swapped.
TEST(Nl, SolvesLargeSystemsWithSmallPivots) {
    const int n = 6000;
    auto expected = [](int i) { return std::sin(0.01 * i) + 0.5; };
    std::vector<std::vector<std::pair<int, double>>> rows(n);
    for (int i = 0; i < n - 2; ++i) {
        rows[i].push_back({i, 4.0});
        if (i > 0) rows[i].push_back({i - 1, -1.0});
        rows[i].push_back({i + 1, -1.5});
    }
    rows[n - 2] = {{n - 3, -0.1}, {n - 2, 1e-12}, {n - 1, 1.0}};
    rows[n - 1] = {{n - 2, 1.0}, {n - 1, 1e-12}};
    testing::internal::CaptureStdout();
    nlNewContext();
    nlSolverParameteri(NL_SOLVER, NL_PERM_SUPERLU_EXT);
    nlSolverParameteri(NL_NB_VARIABLES, n);
    nlSolverParameteri(NL_LEAST_SQUARES, NL_FALSE);
    nlBegin(NL_SYSTEM);
    for (int i = 0; i < n; ++i) nlSetVariable(i, 0.0);
    nlBegin(NL_MATRIX);
    for (const auto& row : rows) {
        double b = 0.0;
        for (const auto& [j, a] : row) b += a * expected(j);
        nlRowParameterd(NL_RIGHT_HAND_SIDE, -b);
        nlBegin(NL_ROW);
        for (const auto& [j, a] : row) nlCoefficient(j, a);
        nlEnd(NL_ROW);
    }
    nlEnd(NL_MATRIX);
    nlEnd(NL_SYSTEM);
    const bool ok = nlSolve() == NL_TRUE;
    double worst = 0.0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(nlGetVariable(i) - expected(i)));
    nlDeleteContext(nlGetCurrent());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << out;
    EXPECT_LT(worst, 1e-9);
}

TEST(Nl, LeastSquaresFitsALine) {
    // y = 2 x + 1 through noisy samples: rows x_i * a + b = y_i.
    DenseSystem fit;
    const double xs[5] = {0, 1, 2, 3, 4}, noise[5] = {0.1, -0.1, 0.0, 0.1, -0.1};
    for (int i = 0; i < 5; ++i) {
        fit.a.push_back({xs[i], 1.0});
        fit.b.push_back(2 * xs[i] + 1 + noise[i]);
    }
    bool ok = false;
    std::string out;
    // Normal equations: sum x^2 a + sum x b = sum x y, sum x a + n b = sum y.
    const double sxx = 30, sx = 10, n = 5, sxy = 2 * 30 + 10 + (0 * 0.1 + 1 * -0.1 + 3 * 0.1 + 4 * -0.1),
                 sy = 2 * 10 + 5;
    const double det = sxx * n - sx * sx;
    for (const SolverSetup& setup : {SolverSetup{"lu", NL_PERM_SUPERLU_EXT, NL_PRECOND_NONE},
                                     SolverSetup{"cg", NL_CG, NL_PRECOND_JACOBI}}) {
        std::vector<double> x = SolveDense(fit, setup, ok, out, 100, true);
        EXPECT_TRUE(ok) << out;
        EXPECT_NEAR(x[0], (sxy * n - sx * sy) / det, 1e-10);
        EXPECT_NEAR(x[1], (sxx * sy - sx * sxy) / det, 1e-10);
    }
}

// Failures are reported on the console and in the result, never passed off as a solution.
TEST(Nl, ReportsFailedSolves) {
    bool ok = true;
    std::string out;
    const DenseSystem singular = {{{1, 2}, {2, 4}}, {1, 2}};
    std::vector<double> x = SolveDense(singular, {"lu", NL_PERM_SUPERLU_EXT, NL_PRECOND_NONE}, ok, out);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.rfind("ERROR: nlSolve: sparse LU factorization failed", 0), 0u) << out;
    EXPECT_EQ(x, (std::vector<double>{0.0, 0.0}));  // the values set before the solve

    x = SolveDense(kNonsymmetric, {"cg", NL_CG, NL_PRECOND_JACOBI}, ok, out, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.rfind("ERROR: nlSolve: conjugate gradient stopped after 1 iterations", 0), 0u) << out;
    for (double d : x) EXPECT_TRUE(std::isfinite(d));

    // Three rows for four unknowns is not a square system.
    DenseSystem shortRows = kNonsymmetric;
    shortRows.a.pop_back();
    shortRows.b.pop_back();
    SolveDense(shortRows, {"lu", NL_PERM_SUPERLU_EXT, NL_PRECOND_NONE}, ok, out);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "ERROR: nlSolve: 3 rows for 4 variables\n");
}

TEST(Nl, CallsOutOfOrderOrOutOfRangeAreIgnored) {
    testing::internal::CaptureStdout();
    nlSolverParameteri(NL_NB_VARIABLES, 2);  // no context yet
    nlNewContext();
    nlSolverParameteri(NL_NB_VARIABLES, 2);
    nlSolverParameteri(NL_SOLVER, NL_PERM_SUPERLU_EXT);
    nlCoefficient(0, 1.0);  // outside a row
    nlBegin(NL_SYSTEM);
    nlSetVariable(7, 1.0);
    nlBegin(NL_MATRIX);
    for (int i = 0; i < 2; ++i) {
        nlRowParameterd(NL_RIGHT_HAND_SIDE, -3.0);
        nlBegin(NL_ROW);
        nlCoefficient(i, 2.0);
        nlCoefficient(5, 1.0);  // no such unknown
        nlEnd(NL_ROW);
    }
    nlEnd(NL_SYSTEM);  // the matrix is still open
    nlEnd(NL_MATRIX);
    nlEnd(NL_SYSTEM);
    EXPECT_EQ(nlSolve(), NL_TRUE);
    EXPECT_DOUBLE_EQ(nlGetVariable(0), 1.5);
    EXPECT_DOUBLE_EQ(nlGetVariable(1), 1.5);
    EXPECT_EQ(nlGetVariable(2), 0.0);
    nlDeleteContext(nlGetCurrent());
    EXPECT_EQ(nlGetCurrent(), nullptr);
    EXPECT_EQ(nlSolve(), NL_FALSE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "ERROR: nlSolverParameteri: no current context\n"
              "ERROR: nlCoefficient called out of order\n"
              "ERROR: nlSetVariable: no variable 7\n"
              "ERROR: nlCoefficient: no variable 5\n"
              "ERROR: nlCoefficient: no variable 5\n"
              "ERROR: nlEnd called out of order\n"
              "ERROR: nlGetVariable: no variable 2\n"
              "ERROR: nlSolve: no current context\n");
}

TEST(Nl, SuperLUExtensionCanBeSwitchedOff) {
    EXPECT_EQ(nlInitExtension("SUPERLU"), NL_TRUE);
    EXPECT_EQ(nlInitExtension("CHOLMOD"), NL_FALSE);
    nlEnableExtension("SUPERLU", NL_FALSE);
    EXPECT_EQ(nlInitExtension("SUPERLU"), NL_FALSE);
    bool ok = true;
    std::string out;
    SolveDense(kSymmetric, {"lu", NL_PERM_SUPERLU_EXT, NL_PRECOND_NONE}, ok, out);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "ERROR: nlSolve: the SUPERLU extension is not available\n");
    nlEnableExtension("SUPERLU", NL_TRUE);
    EXPECT_EQ(nlInitExtension("SUPERLU"), NL_TRUE);
}

}  // namespace
