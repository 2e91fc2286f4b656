#pragma once
// ZolSparseMatrix: row-linked sparse matrix of doubles with row sorting, transpose, product and
// a preconditioned biconjugate gradient solver for square systems.
//
// Callers add an entry by pushing a node at the head of its row (PushEntry does that) and call
// SortRows(true) before anything that needs column order. A row holds each column at most
// once; nothing checks it.

#include <vector>

struct ZolSparseMatrixNode {
    ZolSparseMatrixNode() = default;
    ZolSparseMatrixNode(int col, double val, ZolSparseMatrixNode* nxt) : next(nxt), value(val), column(col) {}
    virtual ~ZolSparseMatrixNode() = default;

    ZolSparseMatrixNode* next = nullptr;  // next entry of the same row
    double value = 0.0;
    int column = 0;  // 0-based
};

// Row-indexed storage of a square matrix, both arrays used from index 1 (index 0 unused):
// sa[1..n] is the diagonal (0 where a row has none); ija[1] = n + 2 and row i's off-diagonal
// entries sit at positions ija[i] .. ija[i + 1] - 1, values in sa, 1-based columns in ija.
struct ZolRowIndexedMatrix {
    int n = 0;
    std::vector<double> sa;
    std::vector<int> ija;
};

class ZolSparseMatrix {
public:
    ZolSparseMatrix() = default;
    virtual ~ZolSparseMatrix();
    ZolSparseMatrix(const ZolSparseMatrix&) = delete;
    ZolSparseMatrix& operator=(const ZolSparseMatrix&) = delete;

    void Resize(int rows, int cols);  // Clear, then empty rows with the order table 0..rows-1
    void Clear();                     // deletes every node; 0 x 0
    // Pushes (col, value) at the head of row `row`. False (nothing added) when row is out of range.
    bool PushEntry(int row, int col, double value);
    // ascending true: sort every row by increasing column; false: reverse every row.
    void SortRows(bool ascending);

    // T = A^T as a new matrix owned by the caller; rows of T list increasing columns.
    static void Transpose(const ZolSparseMatrix& A, ZolSparseMatrix*& T);
    // C = A B as a new matrix owned by the caller, rows sorted by increasing column. An entry
    // is stored wherever some index matched, even when the sum is 0. False and C = null when
    // A's column count differs from B's row count.
    static bool Multiply(const ZolSparseMatrix& A, const ZolSparseMatrix& B, ZolSparseMatrix*& C);

    // False (out untouched) when the matrix is not square. Entries outside the matrix are skipped;
    // several entries for one position add up.
    bool ConvertToRowIndexed(ZolRowIndexedMatrix& out) const;
    // y = A x and y = A^T x with 0-based vectors of the matrix size. When ija[1] differs from
    // x.size() + 2 they print their mismatch message and leave y untouched.
    static void MultiplyVector(const ZolRowIndexedMatrix& A, const std::vector<double>& x,
                               std::vector<double>& y);
    static void MultiplyTransposeVector(const ZolRowIndexedMatrix& A, const std::vector<double>& x,
                                        std::vector<double>& y);

    // Solves A x = v with x starting at v; the last iterate replaces v. Stops when the relative
    // residual |b - A x| / |b| is at most tolerance or after 5001 passes. A zero right-hand side
    // gives x = 0 with error 0; a breakdown (rho or z.p~ zero, or a non-finite step) stops at the
    // current iterate with its error. `iterations` counts the passes that updated x. False (v
    // untouched) only when A is not square, v has the wrong size or holds non-finite values.
    static bool SolveBiCG(const ZolSparseMatrix& A, std::vector<double>& v, int& iterations, double& error,
                          double tolerance);

    int m_nRow = 0;
    int m_nCol = 0;
    std::vector<ZolSparseMatrixNode*> m_rowHeads;  // first entry of each row, null when empty
    std::vector<int> m_rowCounts;                  // entries per row
    std::vector<int> m_rowOrder;                   // row index table, 0..rows-1 when sized
};
