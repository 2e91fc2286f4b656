#include "nl/nl_sparse.h"

#include <superlu/slu_ddefs.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace nl {

namespace {

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

double Norm(const std::vector<double>& a) { return std::sqrt(Dot(a, a)); }

double Relative(double residualNorm, double bNorm) {
    return bNorm > 0.0 ? residualNorm / bNorm : residualNorm;
}

// Diagonal of A, with 1 where it is zero so that the preconditioner never divides by 0.
std::vector<double> SafeDiagonal(const CsrMatrix& A) {
    std::vector<double> d(A.nRows, 1.0);
    for (int i = 0; i < A.nRows; ++i)
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k)
            if (A.cols[k] == i && A.vals[k] != 0.0) d[i] = A.vals[k];
    return d;
}

// Preconditioned conjugate gradient on a symmetric matrix.
IterativeResult SymmetricCG(const CsrMatrix& A, const std::vector<double>& b, bool jacobi, int maxIterations,
                            double threshold, std::vector<double>& x) {
    const size_t n = x.size();
    IterativeResult res;
    const double bNorm = Norm(b);
    const std::vector<double> diag = jacobi ? SafeDiagonal(A) : std::vector<double>(n, 1.0);
    std::vector<double> r(n), z(n), p(n), q(n);
    Multiply(A, x, q);
    for (size_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
    for (size_t i = 0; i < n; ++i) z[i] = r[i] / diag[i];
    p = z;
    double rz = Dot(r, z);
    double err = Relative(Norm(r), bNorm);
    while (err > threshold && res.iterations < maxIterations) {
        Multiply(A, p, q);
        const double pq = Dot(p, q);
        if (pq == 0.0 || !std::isfinite(pq)) break;  // breakdown: no further progress possible
        const double alpha = rz / pq;
        for (size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        ++res.iterations;
        err = Relative(Norm(r), bNorm);
        for (size_t i = 0; i < n; ++i) z[i] = r[i] / diag[i];
        const double rzNext = Dot(r, z);
        const double beta = rz != 0.0 ? rzNext / rz : 0.0;
        rz = rzNext;
        for (size_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
    }
    res.converged = err <= threshold;
    res.error = RelativeResidual(A, b, x);
    return res;
}

// Conjugate gradient on the normal equations of a square system that is not symmetric, keeping
// the residual of the system itself so that the stopping test reads as for the plain case.
IterativeResult NormalCG(const CsrMatrix& A, const std::vector<double>& b, bool jacobi, int maxIterations,
                         double threshold, std::vector<double>& x) {
    const size_t n = x.size();
    IterativeResult res;
    const double bNorm = Norm(b);
    std::vector<double> diag(n, 0.0);  // diagonal of A^T A: squared column norms
    if (jacobi)
        for (size_t k = 0; k < A.vals.size(); ++k) diag[A.cols[k]] += A.vals[k] * A.vals[k];
    for (double& d : diag)
        if (d == 0.0) d = 1.0;
    std::vector<double> r(n), s(n), z(n), p(n), q(n);
    Multiply(A, x, q);
    for (size_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
    MultiplyTranspose(A, r, s);
    for (size_t i = 0; i < n; ++i) z[i] = s[i] / diag[i];
    p = z;
    double gamma = Dot(s, z);
    double err = Relative(Norm(r), bNorm);
    while (err > threshold && res.iterations < maxIterations) {
        Multiply(A, p, q);
        const double qq = Dot(q, q);
        if (qq == 0.0 || !std::isfinite(qq)) break;
        const double alpha = gamma / qq;
        for (size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
        }
        ++res.iterations;
        err = Relative(Norm(r), bNorm);
        MultiplyTranspose(A, r, s);
        for (size_t i = 0; i < n; ++i) z[i] = s[i] / diag[i];
        const double gammaNext = Dot(s, z);
        const double beta = gamma != 0.0 ? gammaNext / gamma : 0.0;
        gamma = gammaNext;
        for (size_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
    }
    res.converged = err <= threshold;
    res.error = RelativeResidual(A, b, x);
    return res;
}

// Factorizes the square matrix A and solves it for the nrhs columns of B (column-major, replaced
// by the solutions). False with SuperLU's info when the factorization fails.
bool FactorAndSolve(const CsrMatrix& A, std::vector<double>& B, int nrhs, bool permuteColumns, int& info) {
    const int n = A.nRows;
    // Compressed columns of A are the compressed rows of its transpose. SuperLU takes
    // non-const arrays, so it gets its own copies.
    CsrMatrix T = Transpose(A);
    std::vector<int> permC(n), permR(n);
    superlu_options_t options;
    set_default_options(&options);
    // Minimum degree on A^T + A: these systems are structurally symmetric or nearly so, where it
    // fills in less than COLAMD.
    options.ColPerm = permuteColumns ? MMD_AT_PLUS_A : NATURAL;
    // They are also diagonally dominant or nearly so: on a large one, pivots on the diagonal keep
    // the ordering symmetric, where partial pivoting's row swaps undo it and fill in more and more
    // (on mesh systems, diagonal pivots save 40 % of the time from 2,000 unknowns up, half from
    // 4,000). A diagonal a thousand times smaller than the rest of its column is still passed over.
    // Smaller systems keep partial pivoting: the gain shrinks with the size, and their solutions
    // keep their last bits, which the map refinement downstream is sensitive to.
    constexpr int kDiagonalPivotingFrom = 2000;
    if (permuteColumns && n >= kDiagonalPivotingFrom) {
        options.SymmetricMode = YES;
        options.DiagPivotThresh = 0.001;
    }
    options.PrintStat = NO;
    SuperLUStat_t stat;
    StatInit(&stat);
    SuperMatrix sA, sB, sL, sU;
    dCreate_CompCol_Matrix(&sA, n, n, static_cast<int>(T.vals.size()), T.vals.data(), T.cols.data(),
                           T.rowStart.data(), SLU_NC, SLU_D, SLU_GE);
    dCreate_Dense_Matrix(&sB, n, nrhs, B.data(), n, SLU_DN, SLU_D, SLU_GE);
    info = 0;
    dgssv(&options, &sA, permC.data(), permR.data(), &sL, &sU, &sB, &stat, &info);
    // A negative info is a bad argument and above n an allocation failure: no factors then.
    if (info >= 0 && info <= n) {
        Destroy_SuperNode_Matrix(&sL);
        Destroy_CompCol_Matrix(&sU);
    }
    Destroy_SuperMatrix_Store(&sA);
    Destroy_SuperMatrix_Store(&sB);
    StatFree(&stat);
    return info == 0;
}

// Rows and columns of one independent diagonal block, both increasing.
struct Block {
    std::vector<int> rows, cols;
};

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The blocks of a square matrix: rows and columns joined by its entries. A matrix whose blocks
// are not all square (a singular one) is returned as one block.
std::vector<Block> SplitBlocks(const CsrMatrix& A) {
    const int n = A.nRows;
    std::vector<int> parent(2 * n);
    for (int i = 0; i < 2 * n; ++i) parent[i] = i;
    for (int i = 0; i < n; ++i)
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k) {
            const int a = FindRoot(parent, i), c = FindRoot(parent, n + A.cols[k]);
            if (a != c) parent[a] = c;
        }
    std::vector<int> blockOf(2 * n, -1);
    std::vector<Block> blocks;
    auto blockFor = [&](int node) {
        int& id = blockOf[FindRoot(parent, node)];
        if (id < 0) {
            id = static_cast<int>(blocks.size());
            blocks.emplace_back();
        }
        return id;
    };
    for (int i = 0; i < n; ++i) blocks[blockFor(i)].rows.push_back(i);
    for (int j = 0; j < n; ++j) blocks[blockFor(n + j)].cols.push_back(j);
    for (const Block& b : blocks)
        if (b.rows.size() != b.cols.size()) {
            blocks.clear();
            break;
        }
    return blocks;
}

// The block's own matrix, rows and columns renumbered in increasing order. colLocal is scratch
// of the size of A.
CsrMatrix LocalBlock(const CsrMatrix& A, const Block& block, std::vector<int>& colLocal) {
    for (size_t k = 0; k < block.cols.size(); ++k) colLocal[block.cols[k]] = static_cast<int>(k);
    CsrMatrix m;
    m.nRows = m.nCols = static_cast<int>(block.rows.size());
    for (int i : block.rows) {
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k) {
            m.cols.push_back(colLocal[A.cols[k]]);
            m.vals.push_back(A.vals[k]);
        }
        m.rowStart.push_back(static_cast<int>(m.cols.size()));
    }
    return m;
}

size_t Hash(const CsrMatrix& m) {
    size_t h = std::hash<int>()(m.nRows);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (int r : m.rowStart) mix(std::hash<int>()(r));
    for (int c : m.cols) mix(std::hash<int>()(c));
    for (double v : m.vals) mix(std::hash<double>()(v));
    return h;
}

bool SameMatrix(const CsrMatrix& a, const CsrMatrix& b) {
    return a.nRows == b.nRows && a.rowStart == b.rowStart && a.cols == b.cols && a.vals == b.vals;
}

}  // namespace

void Multiply(const CsrMatrix& A, const std::vector<double>& x, std::vector<double>& y) {
    y.assign(A.nRows, 0.0);
    for (int i = 0; i < A.nRows; ++i) {
        double s = 0.0;
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k) s += A.vals[k] * x[A.cols[k]];
        y[i] = s;
    }
}

void MultiplyTranspose(const CsrMatrix& A, const std::vector<double>& x, std::vector<double>& y) {
    y.assign(A.nCols, 0.0);
    for (int i = 0; i < A.nRows; ++i)
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k) y[A.cols[k]] += A.vals[k] * x[i];
}

CsrMatrix Transpose(const CsrMatrix& A) {
    CsrMatrix T;
    T.nRows = A.nCols;
    T.nCols = A.nRows;
    T.rowStart.assign(T.nRows + 1, 0);
    for (int c : A.cols) ++T.rowStart[c + 1];
    for (int i = 0; i < T.nRows; ++i) T.rowStart[i + 1] += T.rowStart[i];
    T.cols.resize(A.cols.size());
    T.vals.resize(A.vals.size());
    std::vector<int> next(T.rowStart.begin(), T.rowStart.end() - 1);
    // Rows of A in order, so every row of T comes out with increasing columns.
    for (int i = 0; i < A.nRows; ++i)
        for (int k = A.rowStart[i]; k < A.rowStart[i + 1]; ++k) {
            const int slot = next[A.cols[k]]++;
            T.cols[slot] = i;
            T.vals[slot] = A.vals[k];
        }
    return T;
}

bool IsSymmetric(const CsrMatrix& A) {
    if (A.nRows != A.nCols) return false;
    const CsrMatrix T = Transpose(A);
    if (T.cols != A.cols) return false;
    for (size_t k = 0; k < A.vals.size(); ++k) {
        const double a = A.vals[k], t = T.vals[k];
        if (std::fabs(a - t) > 1e-14 * std::max(std::fabs(a), std::fabs(t))) return false;
    }
    return true;
}

void NormalEquations(const CsrMatrix& A, const std::vector<double>& b, CsrMatrix& N, std::vector<double>& c) {
    MultiplyTranspose(A, b, c);
    const CsrMatrix At = Transpose(A);
    N = CsrMatrix{};
    N.nRows = N.nCols = A.nCols;
    std::vector<double> acc(A.nCols, 0.0);
    std::vector<int> mark(A.nCols, -1);
    std::vector<int> touched;
    for (int i = 0; i < At.nRows; ++i) {
        touched.clear();
        for (int k = At.rowStart[i]; k < At.rowStart[i + 1]; ++k) {
            const int row = At.cols[k];
            const double a = At.vals[k];
            for (int m = A.rowStart[row]; m < A.rowStart[row + 1]; ++m) {
                const int j = A.cols[m];
                if (mark[j] != i) {
                    mark[j] = i;
                    acc[j] = 0.0;
                    touched.push_back(j);
                }
                acc[j] += a * A.vals[m];
            }
        }
        std::sort(touched.begin(), touched.end());
        for (int j : touched) {
            N.cols.push_back(j);
            N.vals.push_back(acc[j]);
        }
        N.rowStart.push_back(static_cast<int>(N.cols.size()));
    }
}

double RelativeResidual(const CsrMatrix& A, const std::vector<double>& b, const std::vector<double>& x) {
    std::vector<double> ax;
    Multiply(A, x, ax);
    for (size_t i = 0; i < ax.size(); ++i) ax[i] = b[i] - ax[i];
    return Relative(Norm(ax), Norm(b));
}

bool SolveSuperLU(const CsrMatrix& A, const std::vector<double>& b, bool permuteColumns,
                  std::vector<double>& x, int& info) {
    info = 0;
    const int n = A.nRows;
    if (n != A.nCols || static_cast<int>(b.size()) != n) {
        info = -1;
        return false;
    }
    if (n == 0) return true;

    // Systems often fall apart into independent copies of one block (the u and the v unknowns of
    // a parameterization): factorize each distinct block once and solve all its copies together.
    std::vector<Block> blocks = SplitBlocks(A);
    if (blocks.size() <= 1) {
        std::vector<double> rhs = b;
        if (!FactorAndSolve(A, rhs, 1, permuteColumns, info)) return false;
        x = std::move(rhs);
        return true;
    }
    std::vector<double> result(n, 0.0);
    std::vector<int> colLocal(n, -1);
    std::vector<CsrMatrix> shapes;          // one per group
    std::vector<std::vector<int>> members;  // block numbers per group
    std::multimap<size_t, int> groupsByHash;
    for (int k = 0; k < static_cast<int>(blocks.size()); ++k) {
        CsrMatrix local = LocalBlock(A, blocks[k], colLocal);
        const size_t h = Hash(local);
        int group = -1;
        for (auto [it, end] = groupsByHash.equal_range(h); it != end && group < 0; ++it)
            if (SameMatrix(shapes[it->second], local)) group = it->second;
        if (group < 0) {
            group = static_cast<int>(shapes.size());
            shapes.push_back(std::move(local));
            members.emplace_back();
            groupsByHash.emplace(h, group);
        }
        members[group].push_back(k);
    }
    for (size_t g = 0; g < shapes.size(); ++g) {
        const int m = shapes[g].nRows;
        const int copies = static_cast<int>(members[g].size());
        std::vector<double> rhs(static_cast<size_t>(m) * copies);
        for (int c = 0; c < copies; ++c)
            for (int r = 0; r < m; ++r)
                rhs[static_cast<size_t>(c) * m + r] = b[blocks[members[g][c]].rows[r]];
        if (!FactorAndSolve(shapes[g], rhs, copies, permuteColumns, info)) return false;
        for (int c = 0; c < copies; ++c)
            for (int r = 0; r < m; ++r)
                result[blocks[members[g][c]].cols[r]] = rhs[static_cast<size_t>(c) * m + r];
    }
    x = std::move(result);
    return true;
}

IterativeResult SolveCG(const CsrMatrix& A, const std::vector<double>& b, bool jacobi, int maxIterations,
                        double threshold, std::vector<double>& x) {
    if (IsSymmetric(A)) return SymmetricCG(A, b, jacobi, maxIterations, threshold, x);
    return NormalCG(A, b, jacobi, maxIterations, threshold, x);
}

}  // namespace nl
