#pragma once
// A small sparse linear system layer with a context / begin-end calling protocol: the caller
// declares a system of NL_NB_VARIABLES unknowns, gives it row by row as coefficients plus a
// right-hand side parameter, solves it and reads the unknowns back.
//
// Row convention: sum(coefficient * x) + right-hand side = 0, so a row that should read
// sum(a_j x_j) = b takes the right-hand side parameter -b. The right-hand side parameter is
// reset to 0 after every row. Coefficients given twice for one unknown in a row add up.
//
// Solvers: the "SUPERLU" extension factorizes the square system directly (sparse LU with
// partial pivoting; NL_PERM_SUPERLU_EXT orders the columns to limit fill, NL_SUPERLU_EXT keeps
// them in order). NL_CG is a conjugate gradient, preconditioned by NL_PRECOND_JACOBI when
// asked; on a matrix that is not symmetric it runs on the normal equations so that it still
// converges. The iterative solver starts from the values given by nlSetVariable.
//
// Failures never throw: a call out of protocol order or with an index out of range prints an
// "ERROR" line and is ignored; nlSolve prints what went wrong and returns NL_FALSE when the
// factorization fails, the iteration does not reach NL_THRESHOLD within NL_MAX_ITERATIONS or
// the result is not finite. After a failed solve the unknowns hold the last finite iterate of
// the iterative solver, or else the values they had before the solve.
//
// One context is current at a time (nlNewContext makes the new one current); single-threaded.

typedef unsigned int NLenum;
typedef unsigned char NLboolean;
typedef int NLint;
typedef unsigned int NLuint;
typedef double NLdouble;
typedef void* NLContext;

#define NL_FALSE 0x0
#define NL_TRUE 0x1

// nlBegin / nlEnd
#define NL_SYSTEM 0x0
#define NL_MATRIX 0x1
#define NL_ROW 0x2

// nlSolverParameteri / nlSolverParameterd / nlGetIntegerv / nlGetDoublev
#define NL_SOLVER 0x100
#define NL_NB_VARIABLES 0x101
#define NL_LEAST_SQUARES 0x102
#define NL_MAX_ITERATIONS 0x103
#define NL_THRESHOLD 0x104
#define NL_USED_ITERATIONS 0x107  // read only: iterations of the last iterative solve
#define NL_ERROR 0x108            // read only: relative residual |b - A x| / |b| of the last solve
#define NL_PRECONDITIONER 0x10B

// NL_SOLVER values
#define NL_CG 0x200
#define NL_SUPERLU_EXT 0x210
#define NL_PERM_SUPERLU_EXT 0x211

// NL_PRECONDITIONER values
#define NL_PRECOND_NONE 0x000
#define NL_PRECOND_JACOBI 0x300

// nlRowParameterd
#define NL_RIGHT_HAND_SIDE 0x500

NLContext nlNewContext();
void nlDeleteContext(NLContext context);
void nlMakeCurrent(NLContext context);
NLContext nlGetCurrent();

// NL_TRUE for "SUPERLU" while the extension is enabled (it is by default).
NLboolean nlInitExtension(const char* name);
// Process-wide switch of an extension, for runs that must do without the direct solver.
void nlEnableExtension(const char* name, NLboolean enabled);

void nlSolverParameteri(NLenum pname, NLint param);
void nlSolverParameterd(NLenum pname, NLdouble param);
void nlGetIntegerv(NLenum pname, NLint* params);
void nlGetDoublev(NLenum pname, NLdouble* params);

void nlBegin(NLenum primitive);
void nlEnd(NLenum primitive);

void nlSetVariable(NLuint index, NLdouble value);
NLdouble nlGetVariable(NLuint index);  // 0 when out of range or without a system

void nlRowParameterd(NLenum pname, NLdouble param);
void nlCoefficient(NLuint index, NLdouble value);

// Solves the system given since the last nlBegin(NL_SYSTEM); see the failure notes above.
NLboolean nlSolve();
