#include "kernel/sparse_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/progress.h"

namespace {

constexpr int kMaxBiCGIterations = 5000;

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Diagonal preconditioner; rows without a usable diagonal pass through unscaled.
void Precondition(const ZolRowIndexedMatrix& A, const std::vector<double>& r, std::vector<double>& z) {
    for (int i = 0; i < A.n; ++i) {
        const double d = A.sa[i + 1];
        z[i] = std::fabs(d) > 1e-32 ? r[i] / d : r[i];
    }
}

// The structure checks every product makes before touching a vector; the bounds used below
// keep a hand-made storage from reading outside its arrays.
bool RowIndexedMatches(const ZolRowIndexedMatrix& A, size_t n) {
    if (A.ija.size() < n + 2 || A.sa.size() < n + 2) return false;
    if (A.ija[1] != static_cast<int>(n) + 2) return false;
    return A.n == static_cast<int>(n);
}

// Position range of row i's off-diagonal entries, clamped to the stored arrays.
void RowRange(const ZolRowIndexedMatrix& A, int i, int& begin, int& end) {
    const int limit = static_cast<int>(std::min(A.sa.size(), A.ija.size()));
    begin = std::max(A.ija[i], A.n + 2);
    end = std::min(A.ija[i + 1], limit);
}

}  // namespace

ZolSparseMatrix::~ZolSparseMatrix() { Clear(); }

void ZolSparseMatrix::Clear() {
    if (m_nRow == 0 && m_nCol == 0) return;
    for (ZolSparseMatrixNode* head : m_rowHeads) {
        while (head) {
            ZolSparseMatrixNode* next = head->next;
            delete head;
            head = next;
        }
    }
    m_rowHeads.clear();
    m_rowCounts.clear();
    m_rowOrder.clear();
    m_rowHeads.shrink_to_fit();
    m_rowCounts.shrink_to_fit();
    m_rowOrder.shrink_to_fit();
    m_nRow = 0;
    m_nCol = 0;
}

void ZolSparseMatrix::Resize(int rows, int cols) {
    Clear();
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    m_nRow = rows;
    m_nCol = cols;
    if (rows == 0) return;
    m_rowHeads.assign(rows, nullptr);
    m_rowCounts.assign(rows, 0);
    m_rowOrder.resize(rows);
    for (int i = 0; i < rows; ++i) m_rowOrder[i] = i;
}

bool ZolSparseMatrix::PushEntry(int row, int col, double value) {
    if (row < 0 || row >= m_nRow) return false;
    m_rowHeads[row] = new ZolSparseMatrixNode(col, value, m_rowHeads[row]);
    ++m_rowCounts[row];
    return true;
}

void ZolSparseMatrix::SortRows(bool ascending) {
    std::vector<ZolSparseMatrixNode*> nodes;
    for (int i = 0; i < m_nRow; ++i) {
        ZolSparseMatrixNode* head = m_rowHeads[i];
        if (!head) continue;
        if (!ascending) {
            ZolSparseMatrixNode* reversed = nullptr;
            while (head) {
                ZolSparseMatrixNode* next = head->next;
                head->next = reversed;
                reversed = head;
                head = next;
            }
            m_rowHeads[i] = reversed;
            continue;
        }
        nodes.clear();
        for (ZolSparseMatrixNode* p = head; p; p = p->next) nodes.push_back(p);
        std::sort(nodes.begin(), nodes.end(), [](const ZolSparseMatrixNode* a, const ZolSparseMatrixNode* b) {
            return a->column < b->column;
        });
        for (size_t k = 0; k + 1 < nodes.size(); ++k) nodes[k]->next = nodes[k + 1];
        nodes.back()->next = nullptr;
        m_rowHeads[i] = nodes.front();
    }
}

void ZolSparseMatrix::Transpose(const ZolSparseMatrix& A, ZolSparseMatrix*& T) {
    T = new ZolSparseMatrix;
    T->Resize(A.m_nCol, A.m_nRow);
    for (int i = 0; i < A.m_nRow; ++i)
        for (const ZolSparseMatrixNode* p = A.m_rowHeads[i]; p; p = p->next)
            T->PushEntry(p->column, i, p->value);  // a column outside A is dropped
    // Rows were filled by pushing at the head in increasing row order of A: reversing sorts them.
    T->SortRows(false);
}

bool ZolSparseMatrix::Multiply(const ZolSparseMatrix& A, const ZolSparseMatrix& B, ZolSparseMatrix*& C) {
    if (A.m_nCol != B.m_nRow) {
        C = nullptr;
        return false;
    }
    C = new ZolSparseMatrix;
    C->Resize(A.m_nRow, B.m_nCol);
    const int cols = B.m_nCol;
    // Row-by-row accumulation. With A's rows in increasing column order every sum collects its
    // products in increasing inner index, the same order as walking row i of A against column j
    // of B, and a column is touched exactly when some inner index matched. The cost follows the
    // number of products instead of rows(A) x cols(B).
    std::vector<double> sum(cols, 0.0);
    std::vector<int> mark(cols, -1);
    std::vector<int> touched;
    for (int i = 0; i < A.m_nRow; ++i) {
        touched.clear();
        for (const ZolSparseMatrixNode* a = A.m_rowHeads[i]; a; a = a->next) {
            const int k = a->column;
            if (k < 0 || k >= B.m_nRow) continue;
            for (const ZolSparseMatrixNode* b = B.m_rowHeads[k]; b; b = b->next) {
                const int j = b->column;
                if (j < 0 || j >= cols) continue;
                if (mark[j] != i) {
                    mark[j] = i;
                    sum[j] = 0.0;
                    touched.push_back(j);
                }
                sum[j] += a->value * b->value;
            }
        }
        if (touched.empty()) continue;
        std::sort(touched.begin(), touched.end());
        // Push in decreasing column order so the row ends up increasing.
        for (auto it = touched.rbegin(); it != touched.rend(); ++it) C->PushEntry(i, *it, sum[*it]);
    }
    return true;
}

bool ZolSparseMatrix::ConvertToRowIndexed(ZolRowIndexedMatrix& out) const {
    if (m_nRow != m_nCol) return false;
    const int n = m_nRow;
    int offDiagonal = 0;
    for (int i = 0; i < n; ++i)
        for (const ZolSparseMatrixNode* p = m_rowHeads[i]; p; p = p->next)
            if (p->column != i && p->column >= 0 && p->column < n) ++offDiagonal;
    out.n = n;
    out.sa.assign(n + 2 + offDiagonal, 0.0);
    out.ija.assign(n + 2 + offDiagonal, 0);
    out.ija[1] = n + 2;
    int k = n + 1;
    for (int i = 0; i < n; ++i) {
        for (const ZolSparseMatrixNode* p = m_rowHeads[i]; p; p = p->next) {
            if (p->column < 0 || p->column >= n) continue;
            if (p->column == i) {
                out.sa[i + 1] += p->value;
            } else {
                ++k;
                out.sa[k] = p->value;
                out.ija[k] = p->column + 1;
            }
        }
        out.ija[i + 2] = k + 1;
    }
    return true;
}

void ZolSparseMatrix::MultiplyVector(const ZolRowIndexedMatrix& A, const std::vector<double>& x,
                                     std::vector<double>& y) {
    const size_t n = x.size();
    if (!RowIndexedMatches(A, n)) {
        std::printf("SparseMatrixMultiplyVector: mismatched vector and matrix");
        return;
    }
    y.assign(n, 0.0);
    for (int i = 1; i <= A.n; ++i) {
        double s = A.sa[i] * x[i - 1];
        int begin, end;
        RowRange(A, i, begin, end);
        for (int k = begin; k < end; ++k) {
            const int j = A.ija[k];
            if (j >= 1 && j <= A.n) s += A.sa[k] * x[j - 1];
        }
        y[i - 1] = s;
    }
}

void ZolSparseMatrix::MultiplyTransposeVector(const ZolRowIndexedMatrix& A, const std::vector<double>& x,
                                              std::vector<double>& y) {
    const size_t n = x.size();
    if (!RowIndexedMatches(A, n)) {
        std::printf("mismatched vector and matrix in sprstx");
        return;
    }
    y.assign(n, 0.0);
    for (int i = 1; i <= A.n; ++i) y[i - 1] = A.sa[i] * x[i - 1];
    for (int i = 1; i <= A.n; ++i) {
        int begin, end;
        RowRange(A, i, begin, end);
        for (int k = begin; k < end; ++k) {
            const int j = A.ija[k];
            if (j >= 1 && j <= A.n) y[j - 1] += A.sa[k] * x[i - 1];
        }
    }
}

namespace {

// MultiplyVector(A, x, y) and MultiplyTransposeVector(A, xt, yt) in one pass over the rows, every
// sum taken in the order the two products take it. The caller gives vectors that match A.
void MultiplyBoth(const ZolRowIndexedMatrix& A, const std::vector<double>& x, std::vector<double>& y,
                  const std::vector<double>& xt, std::vector<double>& yt) {
    for (int i = 1; i <= A.n; ++i) yt[i - 1] = A.sa[i] * xt[i - 1];
    for (int i = 1; i <= A.n; ++i) {
        double s = A.sa[i] * x[i - 1];
        const double xi = xt[i - 1];
        int begin, end;
        RowRange(A, i, begin, end);
        for (int k = begin; k < end; ++k) {
            const int j = A.ija[k];
            if (j >= 1 && j <= A.n) {
                s += A.sa[k] * x[j - 1];
                yt[j - 1] += A.sa[k] * xi;
            }
        }
        y[i - 1] = s;
    }
}

}  // namespace

bool ZolSparseMatrix::SolveBiCG(const ZolSparseMatrix& A, std::vector<double>& v, int& iterations,
                                double& error, double tolerance) {
    iterations = 0;
    error = 0.0;
    ZolRowIndexedMatrix M;
    if (A.m_nRow != A.m_nCol || v.size() != static_cast<size_t>(A.m_nRow) || !A.ConvertToRowIndexed(M))
        return false;
    const std::vector<double>& b = v;
    const double bnorm = std::sqrt(Dot(b, b));
    if (!std::isfinite(bnorm)) return false;
    if (bnorm == 0.0) {
        // A x = 0: the zero vector is the answer and there is nothing to divide by.
        std::fill(v.begin(), v.end(), 0.0);
        return true;
    }
    const size_t n = v.size();
    std::vector<double> x = v;
    std::vector<double> r(n), rr(n), z(n), zz(n), p(n), pp(n);
    MultiplyVector(M, x, r);
    for (size_t i = 0; i < n; ++i) r[i] = b[i] - r[i];
    rr = r;
    error = std::sqrt(Dot(r, r)) / bnorm;
    if (!std::isfinite(error)) {
        error = HUGE_VAL;
        return true;  // A x overflowed for the starting guess; v stays as it was
    }
    Precondition(M, r, z);

    // A breakdown stops at the current iterate: x and error still describe the last good pass.
    double rhoPrevious = 0.0;
    int pass = 0;
    while (pass <= kMaxBiCGIterations) {
        KeepProgressAlive();
        ++pass;
        Precondition(M, rr, zz);
        const double rho = Dot(z, rr);
        if (rho == 0.0 || !std::isfinite(rho)) break;
        if (pass == 1) {
            p = z;
            pp = zz;
        } else {
            const double beta = rho / rhoPrevious;
            if (!std::isfinite(beta)) break;
            for (size_t i = 0; i < n; ++i) {
                p[i] = z[i] + beta * p[i];
                pp[i] = zz[i] + beta * pp[i];
            }
        }
        rhoPrevious = rho;
        // A p and A^T pp in one pass over the matrix; a breakdown below leaves zz unread.
        MultiplyBoth(M, p, z, pp, zz);
        const double denominator = Dot(z, pp);
        if (denominator == 0.0 || !std::isfinite(denominator)) break;
        const double alpha = rho / denominator;
        if (!std::isfinite(alpha)) break;
        // Residuals first, so that a step that overflows never reaches x.
        double rnorm2 = 0.0;
        for (size_t i = 0; i < n; ++i) {
            r[i] -= alpha * z[i];
            rr[i] -= alpha * zz[i];
            rnorm2 += r[i] * r[i];
        }
        const double stepError = std::sqrt(rnorm2) / bnorm;
        if (!std::isfinite(stepError)) break;
        size_t i = 0;
        for (; i < n; ++i) {
            const double xi = x[i] + alpha * p[i];
            if (!std::isfinite(xi)) break;
            x[i] = xi;
        }
        if (i < n) {
            while (i-- > 0) x[i] -= alpha * p[i];
            break;
        }
        error = stepError;
        iterations = pass;
        Precondition(M, r, z);
        if (error <= tolerance) break;
    }
    v = x;
    return true;
}
