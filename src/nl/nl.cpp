/*
 * Implements the nl.h protocol on top of a global current Context, which moves through State as
 * nlBegin and nlEnd are called. Rows are collected into a CSR matrix, and FinishRow adds one
 * right-hand side entry for each row. nlSolve passes the rows, or their normal equations in
 * least-squares mode, through SolveContext to SuperLU or conjugate gradient. The result is written
 * back only when it is finite. Every entry point first checks the current context and its state;
 * on a mismatch it prints an ERROR line and does nothing. The SuperLU switch is process-wide and
 * shared by all contexts.
 */
#include "nl/nl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "nl/nl_sparse.h"

namespace {

// The order is kInitial/kSolved → kSystem → kMatrix → (kRow → kMatrix)* → kMatrixDone →
// kSystemDone → kSolved. A new system may start again from kSolved.
enum class State { kInitial, kSystem, kMatrix, kRow, kMatrixDone, kSystemDone, kSolved };

struct Context {
    State state = State::kInitial;
    NLenum solver = NL_CG;
    NLenum preconditioner = NL_PRECOND_NONE;
    int nbVariables = 0;
    bool leastSquares = false;
    int maxIterations = 1000;
    double threshold = 1e-6;
    std::vector<double> x;
    nl::CsrMatrix rows;  // the rows given so far; cols = nbVariables
    std::vector<double> b;
    // This is the pending right-hand side from nlRowParameterd. FinishRow consumes it and resets
    // it to 0.
    double rowRhs = 0.0;
    // These are the results of the last solve, read back through nlGetIntegerv and nlGetDoublev.
    int usedIterations = 0;
    double error = 0.0;
};

// Contexts are created by nlNewContext and freed only by nlDeleteContext. This pointer only
// selects one of them.
Context* g_current = nullptr;
// This switch belongs to the process, not to a context, so disabling it affects every context.
bool g_superluEnabled = true;

// Prints and returns null when no context is current; every caller then returns early.
Context* Current(const char* caller) {
    if (!g_current) std::printf("ERROR: %s: no current context\n", caller);
    return g_current;
}

// On a mismatch the state is left unchanged and the call is ignored.
bool Expect(Context* ctx, State state, const char* caller) {
    if (ctx->state == state) return true;
    std::printf("ERROR: %s called out of order\n", caller);
    return false;
}

bool AllFinite(const std::vector<double>& v) {
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// Closes the row being built: its entries are sorted by unknown and repeated unknowns merged.
void FinishRow(Context* ctx) {
    // The open row consists of the entries appended to cols and vals since the last rowStart.
    nl::CsrMatrix& m = ctx->rows;
    const int begin = m.rowStart.back();
    const int end = static_cast<int>(m.cols.size());
    std::vector<std::pair<int, double>> entries;
    entries.reserve(end - begin);
    for (int k = begin; k < end; ++k) entries.emplace_back(m.cols[k], m.vals[k]);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    m.cols.resize(begin);
    m.vals.resize(begin);
    for (const auto& [col, val] : entries) {
        // Sorted entries with equal columns are summed. For example, (3,1.0),(1,2.0),(3,0.5)
        // becomes columns 1,3 with values 2.0,1.5. A row with no coefficients still adds an empty
        // row and a b entry.
        if (static_cast<int>(m.cols.size()) > begin && m.cols.back() == col)
            m.vals.back() += val;
        else {
            m.cols.push_back(col);
            m.vals.push_back(val);
        }
    }
    m.rowStart.push_back(static_cast<int>(m.cols.size()));
    ++m.nRows;
    // Row convention: sum(a x) + rhs = 0.
    ctx->b.push_back(-ctx->rowRhs);
    ctx->rowRhs = 0.0;
}

// Clears the iteration count and error first. A system with zero unknowns succeeds without
// solving.
bool SolveContext(Context* ctx) {
    const int n = ctx->nbVariables;
    ctx->usedIterations = 0;
    ctx->error = 0.0;
    if (n == 0) return true;

    // The square system to solve: the rows themselves, or their normal equations.
    nl::CsrMatrix normal;
    std::vector<double> normalRhs;
    const nl::CsrMatrix* A = &ctx->rows;
    const std::vector<double>* b = &ctx->b;
    // In least-squares mode any number of rows is allowed, because the normal equations are
    // square. Otherwise the row count must equal the number of unknowns.
    if (ctx->leastSquares) {
        nl::NormalEquations(ctx->rows, ctx->b, normal, normalRhs);
        A = &normal;
        b = &normalRhs;
    } else if (ctx->rows.nRows != n) {
        std::printf("ERROR: nlSolve: %d rows for %d variables\n", ctx->rows.nRows, n);
        return false;
    }

    // Works on a copy, so a non-finite result leaves the context's unknowns as they were. The copy
    // is also the starting point for CG.
    std::vector<double> x = ctx->x;
    bool ok = false;
    if (ctx->solver == NL_SUPERLU_EXT || ctx->solver == NL_PERM_SUPERLU_EXT) {
        if (!g_superluEnabled) {
            std::printf("ERROR: nlSolve: the SUPERLU extension is not available\n");
            return false;
        }
        int info = 0;
        ok = nl::SolveSuperLU(*A, *b, ctx->solver == NL_PERM_SUPERLU_EXT, x, info);
        if (!ok) std::printf("ERROR: nlSolve: sparse LU factorization failed (info %d)\n", info);
        // The residual is computed even when factorization failed, so NL_ERROR still reflects x.
        ctx->error = nl::RelativeResidual(*A, *b, x);
    } else if (ctx->solver == NL_CG) {
        nl::IterativeResult r = nl::SolveCG(*A, *b, ctx->preconditioner == NL_PRECOND_JACOBI,
                                            ctx->maxIterations, ctx->threshold, x);
        ctx->usedIterations = r.iterations;
        ctx->error = r.error;
        ok = r.converged;
        if (!ok)
            std::printf(
                "ERROR: nlSolve: conjugate gradient stopped after %d iterations with relative "
                "residual %g (threshold %g)\n",
                r.iterations, r.error, ctx->threshold);
    } else {
        std::printf("ERROR: nlSolve: unsupported solver 0x%x\n", ctx->solver);
        return false;
    }
    if (!AllFinite(x)) {
        std::printf("ERROR: nlSolve: the solution is not finite\n");
        return false;
    }
    // The result is stored even when ok is false, so a finite iterate from a CG run that did not
    // converge replaces the unknowns.
    ctx->x = std::move(x);
    return ok;
}

}  // namespace

// The new context becomes current; the previous current one is not deleted.
NLContext nlNewContext() {
    g_current = new Context;
    return g_current;
}

void nlDeleteContext(NLContext context) {
    auto* ctx = static_cast<Context*>(context);
    // Deleting the current context leaves no context current until nlMakeCurrent is called.
    if (ctx == g_current) g_current = nullptr;
    delete ctx;
}

// The pointer is not checked. Passing null makes later calls print "no current context".
void nlMakeCurrent(NLContext context) { g_current = static_cast<Context*>(context); }

NLContext nlGetCurrent() { return g_current; }

NLboolean nlInitExtension(const char* name) {
    // "SUPERLU" is the only known name, and the answer follows the process-wide switch.
    if (name && std::strcmp(name, "SUPERLU") == 0) return g_superluEnabled ? NL_TRUE : NL_FALSE;
    return NL_FALSE;
}

void nlEnableExtension(const char* name, NLboolean enabled) {
    // Any other name is ignored.
    if (name && std::strcmp(name, "SUPERLU") == 0) g_superluEnabled = enabled != NL_FALSE;
}

void nlSolverParameteri(NLenum pname, NLint param) {
    Context* ctx = Current("nlSolverParameteri");
    if (!ctx) return;
    switch (pname) {
        case NL_SOLVER:
            // An unknown value is rejected and the previous solver is kept.
            if (param != NL_CG && param != NL_SUPERLU_EXT && param != NL_PERM_SUPERLU_EXT) {
                std::printf("ERROR: nlSolverParameteri: unknown solver 0x%x\n", param);
                return;
            }
            ctx->solver = static_cast<NLenum>(param);
            return;
        case NL_NB_VARIABLES:
            // The count can change only between systems, because nlBegin(NL_SYSTEM) sizes x and
            // the matrix columns from it.
            if (ctx->state != State::kInitial && ctx->state != State::kSolved) {
                std::printf("ERROR: nlSolverParameteri: NL_NB_VARIABLES inside a system\n");
                return;
            }
            if (param < 0) {
                std::printf("ERROR: nlSolverParameteri: negative NL_NB_VARIABLES %d\n", param);
                return;
            }
            ctx->nbVariables = param;
            return;
        case NL_LEAST_SQUARES:
            ctx->leastSquares = param != 0;
            return;
        case NL_MAX_ITERATIONS:
            // A negative limit is clamped to 0.
            ctx->maxIterations = std::max(param, 0);
            return;
        case NL_PRECONDITIONER:
            if (param != NL_PRECOND_NONE && param != NL_PRECOND_JACOBI) {
                std::printf("ERROR: nlSolverParameteri: unknown preconditioner 0x%x\n", param);
                return;
            }
            ctx->preconditioner = static_cast<NLenum>(param);
            return;
        default:
            std::printf("ERROR: nlSolverParameteri: unknown parameter 0x%x\n", pname);
    }
}

void nlSolverParameterd(NLenum pname, NLdouble param) {
    Context* ctx = Current("nlSolverParameterd");
    if (!ctx) return;
    // NL_THRESHOLD is the only double parameter, and a negative value is rejected.
    if (pname == NL_THRESHOLD && param >= 0.0) {
        ctx->threshold = param;
        return;
    }
    std::printf("ERROR: nlSolverParameterd: bad parameter 0x%x\n", pname);
}

void nlGetIntegerv(NLenum pname, NLint* params) {
    Context* ctx = Current("nlGetIntegerv");
    // A null output pointer is ignored silently.
    if (!ctx || !params) return;
    switch (pname) {
        case NL_SOLVER:
            *params = static_cast<NLint>(ctx->solver);
            return;
        case NL_NB_VARIABLES:
            *params = ctx->nbVariables;
            return;
        case NL_LEAST_SQUARES:
            *params = ctx->leastSquares ? 1 : 0;
            return;
        case NL_MAX_ITERATIONS:
            *params = ctx->maxIterations;
            return;
        case NL_USED_ITERATIONS:
            *params = ctx->usedIterations;
            return;
        case NL_PRECONDITIONER:
            *params = static_cast<NLint>(ctx->preconditioner);
            return;
        default:
            std::printf("ERROR: nlGetIntegerv: unknown parameter 0x%x\n", pname);
    }
}

void nlGetDoublev(NLenum pname, NLdouble* params) {
    Context* ctx = Current("nlGetDoublev");
    if (!ctx || !params) return;
    switch (pname) {
        case NL_THRESHOLD:
            *params = ctx->threshold;
            return;
        case NL_ERROR:
            *params = ctx->error;
            return;
        default:
            std::printf("ERROR: nlGetDoublev: unknown parameter 0x%x\n", pname);
    }
}

void nlBegin(NLenum primitive) {
    Context* ctx = Current("nlBegin");
    if (!ctx) return;
    switch (primitive) {
        case NL_SYSTEM:
            if (ctx->state != State::kInitial && ctx->state != State::kSolved) {
                std::printf("ERROR: nlBegin called out of order\n");
                return;
            }
            // Starting a system resets every unknown to 0 and drops the previous rows and
            // right-hand sides.
            ctx->x.assign(ctx->nbVariables, 0.0);
            ctx->rows = nl::CsrMatrix{};
            ctx->rows.nCols = ctx->nbVariables;
            ctx->b.clear();
            ctx->rowRhs = 0.0;
            ctx->state = State::kSystem;
            return;
        case NL_MATRIX:
            if (Expect(ctx, State::kSystem, "nlBegin")) ctx->state = State::kMatrix;
            return;
        case NL_ROW:
            if (Expect(ctx, State::kMatrix, "nlBegin")) ctx->state = State::kRow;
            return;
        default:
            std::printf("ERROR: nlBegin: unknown primitive 0x%x\n", primitive);
    }
}

void nlEnd(NLenum primitive) {
    Context* ctx = Current("nlEnd");
    if (!ctx) return;
    switch (primitive) {
        case NL_SYSTEM:
            if (Expect(ctx, State::kMatrixDone, "nlEnd")) ctx->state = State::kSystemDone;
            return;
        case NL_MATRIX:
            if (Expect(ctx, State::kMatrix, "nlEnd")) ctx->state = State::kMatrixDone;
            return;
        case NL_ROW:
            // The row is closed and the state returns to kMatrix, ready for the next
            // nlBegin(NL_ROW).
            if (!Expect(ctx, State::kRow, "nlEnd")) return;
            FinishRow(ctx);
            ctx->state = State::kMatrix;
            return;
        default:
            std::printf("ERROR: nlEnd: unknown primitive 0x%x\n", primitive);
    }
}

void nlSetVariable(NLuint index, NLdouble value) {
    Context* ctx = Current("nlSetVariable");
    if (!ctx) return;
    // Unknowns exist only after the first nlBegin(NL_SYSTEM), sized by NL_NB_VARIABLES at that
    // time. Values set while rows are being built seed CG.
    if (ctx->state == State::kInitial || index >= ctx->x.size()) {
        std::printf("ERROR: nlSetVariable: no variable %u\n", index);
        return;
    }
    ctx->x[index] = value;
}

NLdouble nlGetVariable(NLuint index) {
    Context* ctx = Current("nlGetVariable");
    if (!ctx) return 0.0;
    if (ctx->state == State::kInitial || index >= ctx->x.size()) {
        std::printf("ERROR: nlGetVariable: no variable %u\n", index);
        return 0.0;
    }
    return ctx->x[index];
}

void nlRowParameterd(NLenum pname, NLdouble param) {
    Context* ctx = Current("nlRowParameterd");
    if (!ctx) return;
    if (pname != NL_RIGHT_HAND_SIDE) {
        std::printf("ERROR: nlRowParameterd: unknown parameter 0x%x\n", pname);
        return;
    }
    // The parameter may be set before nlBegin(NL_ROW) or inside the row; it applies to the next
    // row that is finished.
    if (ctx->state != State::kMatrix && ctx->state != State::kRow) {
        std::printf("ERROR: nlRowParameterd called out of order\n");
        return;
    }
    ctx->rowRhs = param;
}

void nlCoefficient(NLuint index, NLdouble value) {
    Context* ctx = Current("nlCoefficient");
    if (!ctx || !Expect(ctx, State::kRow, "nlCoefficient")) return;
    // The index is checked against NL_NB_VARIABLES, which is never negative, so the cast is exact.
    if (index >= static_cast<NLuint>(ctx->nbVariables)) {
        std::printf("ERROR: nlCoefficient: no variable %u\n", index);
        return;
    }
    // Entries are appended unsorted; FinishRow sorts and merges them.
    ctx->rows.cols.push_back(static_cast<int>(index));
    ctx->rows.vals.push_back(value);
}

NLboolean nlSolve() {
    Context* ctx = Current("nlSolve");
    if (!ctx) return NL_FALSE;
    // nlSolve may run again from kSolved on the same rows. The state becomes kSolved even when the
    // solve fails.
    if (ctx->state != State::kSystemDone && ctx->state != State::kSolved) {
        std::printf("ERROR: nlSolve called out of order\n");
        return NL_FALSE;
    }
    const bool ok = SolveContext(ctx);
    ctx->state = State::kSolved;
    return ok ? NL_TRUE : NL_FALSE;
}
