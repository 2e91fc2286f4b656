/*
 * Tests ZolSparseMatrix, which stores each row as a linked list of column-value nodes with a
 * per-row count. The tests cover row sorting, transpose, matrix product, conversion to a 1-based
 * row-indexed form (ija and sa), products with vectors, and the BiCG solver. The helpers move
 * between this storage and dense arrays, so sparse results are checked against plain dense
 * arithmetic. FromDense shuffles each row's pushes so no result may depend on insertion order.
 * Transpose and Multiply return newly allocated matrices through a pointer argument, and the
 * caller deletes them.
 */
#include "kernel/sparse_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Dense = std::vector<std::vector<double>>;

// Fills m from a dense matrix, skipping zeros, pushing each row's entries in a shuffled order
// so that nothing relies on insertion order.
void FromDense(ZolSparseMatrix& m, const Dense& d, int cols, std::mt19937& rng) {
    // Resize must come first, because it sets the dimensions that PushEntry checks rows against.
    m.Resize(static_cast<int>(d.size()), cols);
    for (int i = 0; i < m.m_nRow; ++i) {
        std::vector<int> order;
        for (int j = 0; j < cols; ++j)
            if (d[i][j] != 0.0) order.push_back(j);
        std::shuffle(order.begin(), order.end(), rng);
        for (int j : order) m.PushEntry(i, j, d[i][j]);
    }
}

// Accumulates with += so a column listed twice in a row would show as the sum, not the last value.
Dense ToDense(const ZolSparseMatrix& m) {
    Dense d(m.m_nRow, std::vector<double>(m.m_nCol, 0.0));
    for (int i = 0; i < m.m_nRow; ++i)
        for (const ZolSparseMatrixNode* p = m.m_rowHeads[i]; p; p = p->next) d[i][p->column] += p->value;
    return d;
}

// Row counts agree with the lists and every row lists strictly increasing columns.
void ExpectSortedRows(const ZolSparseMatrix& m) {
    for (int i = 0; i < m.m_nRow; ++i) {
        int count = 0, last = -1;
        for (const ZolSparseMatrixNode* p = m.m_rowHeads[i]; p; p = p->next, ++count) {
            // Strictly increasing columns also rule out duplicate entries within a row.
            EXPECT_GT(p->column, last) << "row " << i;
            EXPECT_LT(p->column, m.m_nCol);
            last = p->column;
        }
        // The stored count has to match the list length after sorts, transposes and products
        // alike.
        EXPECT_EQ(count, m.m_rowCounts[i]) << "row " << i;
    }
}

Dense RandomDense(int rows, int cols, double fill, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1, 1), coin(0, 1);
    Dense d(rows, std::vector<double>(cols, 0.0));
    for (auto& row : d)
        for (double& x : row)
            if (coin(rng) < fill) x = u(rng);
    return d;
}

std::vector<double> Apply(const Dense& d, const std::vector<double>& x) {
    std::vector<double> y(d.size(), 0.0);
    for (size_t i = 0; i < d.size(); ++i)
        for (size_t j = 0; j < x.size(); ++j) y[i] += d[i][j] * x[j];
    return y;
}

}  // namespace

TEST(ZolSparseMatrix, ResizeSortAndClear) {
    ZolSparseMatrix m;
    m.Resize(3, 5);
    EXPECT_EQ(m.m_rowOrder, (std::vector<int>{0, 1, 2}));
    // Row 1 gets columns 4, 0 and 2 out of order; rows 0 and 2 stay empty.
    for (int j : {4, 0, 2}) m.PushEntry(1, j, j + 0.5);
    // Row 3 is one past the last of three rows, so the push is refused.
    EXPECT_FALSE(m.PushEntry(3, 0, 1.0));
    m.SortRows(true);
    ExpectSortedRows(m);
    EXPECT_EQ(m.m_rowHeads[0], nullptr);
    // false sorts descending, so the same row now reads 4, 2, 0.
    m.SortRows(false);
    std::vector<int> cols;
    for (const ZolSparseMatrixNode* p = m.m_rowHeads[1]; p; p = p->next) cols.push_back(p->column);
    EXPECT_EQ(cols, (std::vector<int>{4, 2, 0}));
    m.Resize(2, 2);  // drops the old entries
    EXPECT_EQ(m.m_rowHeads[1], nullptr);
    EXPECT_EQ(m.m_rowCounts[1], 0);
    m.Clear();
    EXPECT_EQ(m.m_nRow, 0);
    EXPECT_EQ(m.m_nCol, 0);
    EXPECT_TRUE(m.m_rowHeads.empty());
}

TEST(ZolSparseMatrix, TransposeOfASingleEntry) {
    ZolSparseMatrix a;
    a.Resize(1, 3);
    a.PushEntry(0, 2, 5.0);
    ZolSparseMatrix* t = nullptr;
    // The 1 x 3 input with its entry at column 2 comes back as a new 3 x 1 matrix with the entry
    // in row 2, column 0.
    ZolSparseMatrix::Transpose(a, t);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_nRow, 3);
    EXPECT_EQ(t->m_nCol, 1);
    EXPECT_EQ(t->m_rowHeads[0], nullptr);
    EXPECT_EQ(t->m_rowHeads[1], nullptr);
    ASSERT_NE(t->m_rowHeads[2], nullptr);
    EXPECT_EQ(t->m_rowHeads[2]->column, 0);
    EXPECT_EQ(t->m_rowHeads[2]->value, 5.0);
    EXPECT_EQ(t->m_rowHeads[2]->next, nullptr);
    EXPECT_EQ(t->m_rowCounts[2], 1);
    delete t;
}

TEST(ZolSparseMatrix, TransposeAndMultiplyMatchDenseResults) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 30; ++trial) {
        // Shapes cycle through m 1..5, k 1..6 and n 1..4 with fill 0.2..0.8; e.g. trial 7 gives 3
        // x 4 times 4 x 3 at fill 0.2.
        const int m = 1 + trial % 5, k = 1 + (trial / 2) % 6, n = 1 + (trial / 3) % 4;
        const double fill = 0.2 + 0.1 * (trial % 7);
        const Dense da = RandomDense(m, k, fill, rng), db = RandomDense(k, n, fill, rng);
        ZolSparseMatrix a, b;
        FromDense(a, da, k, rng);
        FromDense(b, db, n, rng);

        ZolSparseMatrix* t = nullptr;
        ZolSparseMatrix::Transpose(a, t);
        ExpectSortedRows(*t);
        const Dense dt = ToDense(*t);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < k; ++j) ASSERT_EQ(dt[j][i], da[i][j]);
        delete t;

        // a is sorted ascending before every product here, while b keeps its shuffled row order.
        a.SortRows(true);
        ZolSparseMatrix* c = nullptr;
        ASSERT_TRUE(ZolSparseMatrix::Multiply(a, b, c));
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->m_nRow, m);
        ASSERT_EQ(c->m_nCol, n);
        ExpectSortedRows(*c);
        const Dense dc = ToDense(*c);
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                bool matched = false;
                for (int q = 0; q < k; ++q) {
                    sum += da[i][q] * db[q][j];
                    // matched records whether some inner index pairs two stored nonzeros, so the
                    // product has an entry there even if the terms cancel.
                    matched = matched || (da[i][q] != 0.0 && db[q][j] != 0.0);
                }
                EXPECT_NEAR(dc[i][j], sum, 1e-12);
                // Stored exactly where some inner index matched.
                bool stored = false;
                for (const ZolSparseMatrixNode* p = c->m_rowHeads[i]; p; p = p->next)
                    stored |= p->column == j;
                EXPECT_EQ(stored, matched) << i << "," << j;
            }
        }
        delete c;
    }
}

// [1 1] times [2; -2] sums to 2 - 2 = 0, and that zero is still stored with a row count of 1
// rather than dropped.
TEST(ZolSparseMatrix, MultiplyKeepsAZeroSumAndRejectsMismatchedSizes) {
    ZolSparseMatrix a, b;
    a.Resize(1, 2);
    a.PushEntry(0, 1, 1.0);
    a.PushEntry(0, 0, 1.0);
    a.SortRows(true);
    b.Resize(2, 1);
    b.PushEntry(0, 0, 2.0);
    b.PushEntry(1, 0, -2.0);
    ZolSparseMatrix* c = nullptr;
    ASSERT_TRUE(ZolSparseMatrix::Multiply(a, b, c));
    ASSERT_NE(c->m_rowHeads[0], nullptr);
    EXPECT_EQ(c->m_rowHeads[0]->value, 0.0);
    EXPECT_EQ(c->m_rowCounts[0], 1);
    delete c;

    ZolSparseMatrix p, q;
    p.Resize(2, 3);
    q.Resize(2, 3);
    // c starts non-null so that the reset to nullptr on a 2 x 3 times 2 x 3 mismatch is visible.
    c = &p;
    EXPECT_FALSE(ZolSparseMatrix::Multiply(p, q, c));
    EXPECT_EQ(c, nullptr);
}

TEST(ZolSparseMatrix, RowIndexedStorageAndVectorProducts) {
    // [ 2 0 3 ]
    // [ 1 0 0 ]   row 1 has no diagonal entry
    // [ 0 4 5 ]
    ZolSparseMatrix a;
    a.Resize(3, 3);
    a.PushEntry(0, 2, 3.0);
    a.PushEntry(0, 0, 2.0);
    a.PushEntry(1, 0, 1.0);
    a.PushEntry(2, 2, 5.0);
    a.PushEntry(2, 1, 4.0);
    ZolRowIndexedMatrix r;
    ASSERT_TRUE(a.ConvertToRowIndexed(r));
    // In the 1-based row-indexed form for n = 3, sa[1..3] hold the diagonal (0 for row 1, which
    // has none). ija[1] = n + 2 = 5 is the first off-diagonal slot, and ija[i + 1] marks where row
    // i's off-diagonals begin. So slots 5, 6 and 7 hold the single off-diagonal entries of rows 0,
    // 1 and 2.
    EXPECT_EQ(r.ija[1], 5);
    EXPECT_EQ(r.sa[1], 2.0);
    EXPECT_EQ(r.sa[2], 0.0);
    EXPECT_EQ(r.sa[3], 5.0);
    EXPECT_EQ(r.ija[2], 6);
    EXPECT_EQ(r.ija[3], 7);
    EXPECT_EQ(r.ija[4], 8);
    EXPECT_EQ(r.ija[5], 3);  // row 0: column 3 (1-based)
    EXPECT_EQ(r.sa[5], 3.0);
    // Off-diagonal column indices are 1-based too: row 1's entry sits in column 1 and row 2's 4.0
    // in column 2.
    EXPECT_EQ(r.ija[6], 1);
    EXPECT_EQ(r.ija[7], 2);

    const Dense d = {{2, 0, 3}, {1, 0, 0}, {0, 4, 5}};
    const Dense dt = {{2, 1, 0}, {0, 0, 4}, {3, 0, 5}};
    const std::vector<double> x = {1.5, -2, 0.25};
    std::vector<double> y;
    // y starts empty and is sized by the call; the results must match the dense products exactly.
    ZolSparseMatrix::MultiplyVector(r, x, y);
    EXPECT_EQ(y, Apply(d, x));
    ZolSparseMatrix::MultiplyTransposeVector(r, x, y);
    EXPECT_EQ(y, Apply(dt, x));

    // A vector of the wrong size: the message, and y is left alone.
    const std::vector<double> shortX = {1, 2};
    // y is preset so the check below shows that a size mismatch leaves it untouched; the two
    // messages differ and carry no newline.
    y = {7};
    testing::internal::CaptureStdout();
    ZolSparseMatrix::MultiplyVector(r, shortX, y);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SparseMatrixMultiplyVector: mismatched vector and matrix");
    testing::internal::CaptureStdout();
    ZolSparseMatrix::MultiplyTransposeVector(r, shortX, y);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mismatched vector and matrix in sprstx");
    EXPECT_EQ(y, std::vector<double>{7});

    ZolSparseMatrix wide;
    wide.Resize(2, 3);
    // A 2 x 3 matrix is not square and is refused.
    EXPECT_FALSE(wide.ConvertToRowIndexed(r));
}

TEST(ZolSparseMatrix, BiCGOnADiagonalSystemTakesOnePass) {
    ZolSparseMatrix a;
    a.Resize(2, 2);
    a.PushEntry(0, 0, 2.0);
    a.PushEntry(1, 1, 4.0);
    // v holds b on entry and x on return; here x = (1, 1), and the test expects one pass with an
    // error of exactly 0.
    std::vector<double> v = {2, 4};
    int iterations = -1;
    double error = -1;
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(a, v, iterations, error, 1e-10));
    EXPECT_EQ(iterations, 1);
    EXPECT_EQ(error, 0.0);
    EXPECT_NEAR(v[0], 1.0, 1e-15);
    EXPECT_NEAR(v[1], 1.0, 1e-15);
}

TEST(ZolSparseMatrix, BiCGSolvesANonsymmetricDiagonallyDominantSystem) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 60;
    Dense d = RandomDense(n, n, 0.1, rng);
    for (int i = 0; i < n; ++i) {
        double off = 0.0;
        for (int j = 0; j < n; ++j)
            if (j != i) off += std::fabs(d[i][j]);
        // Each diagonal exceeds its row's off-diagonal sum by at least 0.5, so the system is
        // nonsingular; the alternating signs put Gershgorin discs on both sides of zero.
        d[i][i] = (i % 2 ? -1.0 : 1.0) * (off + 0.5 + std::fabs(u(rng)));
    }
    ZolSparseMatrix a;
    FromDense(a, d, n, rng);
    std::vector<double> truth(n);
    for (double& t : truth) t = u(rng);
    const std::vector<double> b = Apply(d, truth);
    std::vector<double> v = b;
    int iterations = 0;
    double error = 1;
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(a, v, iterations, error, 1e-10));
    EXPECT_LE(error, 1e-10);
    EXPECT_GT(iterations, 0);
    EXPECT_LT(iterations, 5001);
    // The reported error is the true relative residual of the returned x.
    const std::vector<double> ax = Apply(d, v);
    double res = 0.0, bn = 0.0;
    for (int i = 0; i < n; ++i) {
        res += (b[i] - ax[i]) * (b[i] - ax[i]);
        bn += b[i] * b[i];
    }
    // Checked against 1e-9 rather than the 1e-10 tolerance to leave room for rounding in the dense
    // recomputation.
    EXPECT_LE(std::sqrt(res / bn), 1e-9);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(v[i], truth[i], 1e-8);
}

// Inputs where the iteration has nothing to divide by: results are defined and finite.
TEST(ZolSparseMatrix, BiCGDegenerateInputsGiveFiniteResults) {
    int iterations = -1;
    double error = -1;

    ZolSparseMatrix diag;
    diag.Resize(3, 3);
    for (int i = 0; i < 3; ++i) diag.PushEntry(i, i, 1.0 + i);
    std::vector<double> zero(3, 0.0);
    // A zero right-hand side is answered at once: x stays 0, with zero iterations and error 0.
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(diag, zero, iterations, error, 1e-10));
    EXPECT_EQ(zero, std::vector<double>(3, 0.0));
    EXPECT_EQ(error, 0.0);
    EXPECT_EQ(iterations, 0);

    // v already solves the system (identity): the first residual is 0.
    ZolSparseMatrix id;
    id.Resize(2, 2);
    id.PushEntry(0, 0, 1.0);
    id.PushEntry(1, 1, 1.0);
    std::vector<double> v = {3, -4};
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(id, v, iterations, error, 1e-10));
    EXPECT_EQ(v, (std::vector<double>{3, -4}));
    EXPECT_EQ(error, 0.0);
    EXPECT_EQ(iterations, 0);

    // No diagonal at all: the preconditioner passes rows through and the swap is still solved.
    ZolSparseMatrix swap;
    swap.Resize(2, 2);
    swap.PushEntry(0, 1, 1.0);
    swap.PushEntry(1, 0, 1.0);
    v = {1, 2};
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(swap, v, iterations, error, 1e-10));
    EXPECT_NEAR(v[0], 2.0, 1e-12);
    EXPECT_NEAR(v[1], 1.0, 1e-12);
    EXPECT_LE(error, 1e-10);

    // Singular and inconsistent: breaks down, keeps the last iterate and its true error.
    ZolSparseMatrix ones;
    ones.Resize(2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) ones.PushEntry(i, j, 1.0);
    v = {1, 0};
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(ones, v, iterations, error, 1e-10));
    ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(error));
    // b = (1, 0) has norm 1, so the expected relative residual equals the plain norm of b - A v
    // computed here.
    const double r0 = 1 - (v[0] + v[1]), r1 = -(v[0] + v[1]);
    EXPECT_NEAR(error, std::sqrt(r0 * r0 + r1 * r1), 1e-12);
    EXPECT_LE(iterations, 5001);

    // A tolerance that can never be met still ends, with finite numbers.
    std::mt19937 rng(2);
    Dense d = RandomDense(8, 8, 0.5, rng);
    for (int i = 0; i < 8; ++i) d[i][i] += 4.0;
    ZolSparseMatrix a;
    FromDense(a, d, 8, rng);
    v.assign(8, 1.0);
    // A negative tolerance is below any norm, so the loop has to stop some other way.
    ASSERT_TRUE(ZolSparseMatrix::SolveBiCG(a, v, iterations, error, -1.0));
    EXPECT_LE(iterations, 5001);
    EXPECT_TRUE(std::isfinite(error));
    for (double x : v) EXPECT_TRUE(std::isfinite(x));

    // Wrong sizes are refused without touching v.
    std::vector<double> wrong = {1, 2, 3};
    // id is 2 x 2 and the vector has 3 entries.
    EXPECT_FALSE(ZolSparseMatrix::SolveBiCG(id, wrong, iterations, error, 1e-10));
    EXPECT_EQ(wrong, (std::vector<double>{1, 2, 3}));
}
