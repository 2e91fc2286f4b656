#pragma once
// Compressed-row matrices and the two solvers behind nlSolve. Internal to the nl layer; the
// wire code goes through nl.h.

#include <vector>

namespace nl {

// Row i holds the entries rowStart[i] .. rowStart[i + 1] - 1 of cols / vals, columns increasing.
struct CsrMatrix {
    int nRows = 0;
    int nCols = 0;
    std::vector<int> rowStart{0};
    std::vector<int> cols;
    std::vector<double> vals;
};

void Multiply(const CsrMatrix& A, const std::vector<double>& x, std::vector<double>& y);
void MultiplyTranspose(const CsrMatrix& A, const std::vector<double>& x, std::vector<double>& y);
CsrMatrix Transpose(const CsrMatrix& A);
// True when A is square and equals its transpose up to rounding.
bool IsSymmetric(const CsrMatrix& A);
// N = A^T A and c = A^T b.
void NormalEquations(const CsrMatrix& A, const std::vector<double>& b, CsrMatrix& N, std::vector<double>& c);
// |b - A x| / |b|, or |A x| when b is zero.
double RelativeResidual(const CsrMatrix& A, const std::vector<double>& b, const std::vector<double>& x);

// Sparse LU of the square matrix A with partial pivoting; permuteColumns orders the columns to
// limit fill. x receives the solution; false (x untouched) when the factorization fails, with
// the library's info code.
bool SolveSuperLU(const CsrMatrix& A, const std::vector<double>& b, bool permuteColumns,
                  std::vector<double>& x, int& info);

struct IterativeResult {
    bool converged = false;
    int iterations = 0;
    double error = 0.0;  // final relative residual |b - A x| / |b|
};
// Conjugate gradient from the initial x; on a matrix that is not symmetric, on the normal
// equations A^T A x = A^T b (the residual tested is still that of A x = b). The Jacobi
// preconditioner divides by the diagonal of the matrix iterated on (1 where it is zero).
IterativeResult SolveCG(const CsrMatrix& A, const std::vector<double>& b, bool jacobi, int maxIterations,
                        double threshold, std::vector<double>& x);

}  // namespace nl
