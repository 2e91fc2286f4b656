/*
 * Corrects the corner angles of a polygonal wire patch so that a polygon with its measured side
 * lengths closes, then lays the patch's nodes out in a (u, v) plane. Parameterize finds each
 * corner's wire node and measures each side's boundary-curve length. It passes the angles and
 * lengths to CorrectCornerAngles and writes the result into the wires' normalized angles. A
 * ProgressiveWireParameterization then lays out the nodes. CorrectCornerAngles takes Newton-style
 * minimum-norm steps, each solving a 3-by-3 system through SolveSmall, and the final layout is
 * shifted and copied into each face's corner coordinates.
 */
#include "crossparam/clustering/linear_wire_parameterization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kernel/sparse_matrix.h"
#include "mesh/mesh_patch.h"
#include "nl/nl.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kFullTurn = 6.283185308;

// Solves the small square system A y = b through the nl layer; false when it fails.
bool SolveSmall(const ZolSparseMatrix& A, const std::vector<double>& b, std::vector<double>& y) {
    const int m = static_cast<int>(b.size());
    NLContext context = nlNewContext();
    // Uses a SuperLU direct solve when that extension loads; otherwise uses conjugate gradients
    // with a Jacobi preconditioner, capped at 10000 iterations and a 1e-10 threshold.
    if (nlInitExtension("SUPERLU")) {
        nlSolverParameteri(NL_SOLVER, NL_PERM_SUPERLU_EXT);
    } else {
        nlSolverParameteri(NL_SOLVER, NL_CG);
        nlSolverParameteri(NL_PRECONDITIONER, NL_PRECOND_JACOBI);
    }
    nlSolverParameteri(NL_NB_VARIABLES, m);
    nlSolverParameteri(NL_LEAST_SQUARES, NL_FALSE);
    nlSolverParameteri(NL_MAX_ITERATIONS, 10000);
    nlSolverParameterd(NL_THRESHOLD, 1e-10);
    nlBegin(NL_SYSTEM);
    for (int i = 0; i < m; ++i) nlSetVariable(i, 0.0);
    nlBegin(NL_MATRIX);
    for (int i = 0; i < m; ++i) {
        // The nl layer moves the right side over: the row reads sum a_ij y_j = b_i.
        nlRowParameterd(NL_RIGHT_HAND_SIDE, -b[i]);
        nlBegin(NL_ROW);
        for (const ZolSparseMatrixNode* e = A.m_rowHeads[i]; e; e = e->next) nlCoefficient(e->column, e->value);
        nlEnd(NL_ROW);
    }
    nlEnd(NL_MATRIX);
    nlEnd(NL_SYSTEM);
    const bool solved = nlSolve() == NL_TRUE;
    y.assign(m, 0.0);
    for (int i = 0; i < m; ++i) y[i] = nlGetVariable(i);
    nlDeleteContext(context);
    // A solver that reports success can still leave NaN or infinity in y, and such a result counts
    // as a failure.
    for (double v : y)
        if (!std::isfinite(v)) return false;
    return solved;
}

}  // namespace

// Adjusts angles in place over up to 10 rounds, so the exterior turns add up to a full turn and
// the sides, laid end to end, return to their start. Returns false for fewer than 3 corners,
// mismatched sizes, a negative length or a failed solve. Returns true after the last round even
// when the updates never became small.
bool LinearWireParameterization::CorrectCornerAngles(std::vector<double>& angles, const std::vector<double>& lengths) {
    const int n = static_cast<int>(angles.size());
    if (n < 3 || static_cast<int>(lengths.size()) != n) return false;
    for (double l : lengths)
        if (l < 0.0) return false;
    for (int round = 0; round < 10; ++round) {
        std::vector<double> psi(n);
        double turn = 0.0;
        // psi[k] is the heading of side k, the running sum of exterior turns pi - angle; a square
        // with right angles gives pi/2, pi, 3pi/2, 2pi.
        for (int k = 0; k < n; ++k) psi[k] = (turn += kPi - angles[k]);
        double r1 = 0.0, r2 = 0.0;
        for (int k = 0; k < n; ++k) {
            r1 += lengths[k] * std::cos(psi[k]);
            r2 += lengths[k] * std::sin(psi[k]);
        }
        // For that unit square, r1 = 0 - 1 + 0 + 1 = 0 and r2 = 1 + 0 - 1 + 0 = 0, and the turning
        // error is zero up to rounding, so the step is zero.
        const double b[3] = {psi[n - 1] - kFullTurn, -r1, r2};
        // Rows: the turning sum and the two closure sums, each as a linear function of the
        // corner angles (suffix sums of the sides after each corner).
        ZolSparseMatrix J;
        J.Resize(3, n);
        double S = 0.0, C = 0.0;
        // Walking backwards makes S and C suffix sums over sides k to n-1, the sides whose heading
        // moves when angle k moves.
        for (int k = n - 1; k >= 0; --k) {
            S += lengths[k] * std::sin(psi[k]);
            C += lengths[k] * std::cos(psi[k]);
            J.PushEntry(0, k, 1.0);
            J.PushEntry(1, k, S);
            J.PushEntry(2, k, C);
        }
        J.SortRows(true);
        ZolSparseMatrix* Jt = nullptr;
        ZolSparseMatrix::Transpose(J, Jt);
        ZolSparseMatrix* JJt = nullptr;
        const bool multiplied = Jt && ZolSparseMatrix::Multiply(J, *Jt, JJt);
        std::vector<double> y;
        // y solves (J J^T) y = b, so delta = J^T y is the smallest angle change that meets the
        // linearised constraints.
        const bool solved = multiplied && JJt && SolveSmall(*JJt, {b[0], b[1], b[2]}, y);
        delete JJt;
        if (!solved) {
            delete Jt;
            return false;
        }
        // delta = J^T y, read from the rows of the transpose.
        double squares = 0.0;
        for (int k = 0; k < n; ++k) {
            double delta = 0.0;
            for (const ZolSparseMatrixNode* e = Jt->m_rowHeads[k]; e; e = e->next) delta += e->value * y[e->column];
            angles[k] += delta;
            squares += delta * delta;
        }
        delete Jt;
        // Stops early once the mean squared update falls below 1e-8.
        if (squares / n < 1e-8) break;
    }
    return true;
}

// Returns false for a null patch, fewer than 3 corners, a corner without a wire node, a side
// without a curve, or a failed progressive layout. Except for the null case, the layout still
// runs.
bool LinearWireParameterization::Parameterize(WirePatch* patch, double uOffset) {
    if (!patch) return false;
    m_cornerList.RemoveAll();
    std::vector<KMeshNode*> corners;
    for (KMeshNode* c : Items<KMeshNode>(*patch->m_cornerNodeList)) corners.push_back(c);
    const int n = static_cast<int>(corners.size());
    std::vector<WireNode*> wires(n, nullptr);
    for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList)) {
        // Only a wire whose mesh node has a non-negative feature index can stand for a corner, and
        // the first such wire found for each corner is the one kept.
        if (w->m_pNode->m_nFeatureIndex < 0) continue;
        for (int k = 0; k < n; ++k)
            if (corners[k] == w->m_pNode && !wires[k]) wires[k] = w;
    }
    bool ok = n >= 3;
    for (int k = 0; k < n; ++k) {
        if (!wires[k]) {
            ok = false;
            continue;
        }
        m_cornerList.AddTail(wires[k]);
    }

    std::vector<double> lengths(n, -1.0), angles(n, 0.0);
    for (int k = 0; k < n; ++k) {
        const KMeshNode* a = corners[k];
        // Side k runs from corner k to corner k+1 and wraps to corner 0 after the last corner.
        const KMeshNode* b = corners[(k + 1) % n];
        for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
            auto* first = static_cast<KMeshEdge*>(curve->m_edgeList->GetHead());
            auto* last = static_cast<KMeshEdge*>(curve->m_edgeList->GetTail());
            // A curve matches when its first and last edges touch the two corners, in either
            // direction.
            if (first && ((first->HasNode(a) && last->HasNode(b)) || (first->HasNode(b) && last->HasNode(a)))) {
                lengths[k] = curve->GetLength();
                break;
            }
        }
        if (wires[k]) angles[k] = wires[k]->m_angle;
    }
    // A side without a curve leaves no polygon to close: the measured angles stay and the
    // patch is reported as not parameterized.
    const bool sides = std::all_of(lengths.begin(), lengths.end(), [](double l) { return l >= 0.0; });
    if (!sides) {
        std::printf("WARNING: patch %d has a side without a curve; its corner angles are not corrected\n",
                    patch->m_nIndex);
        ok = false;
    } else if (ok) {
        // A correction that fails or folds a corner (angle outside (0, 2 pi)) is worse than none.
        std::vector<double> corrected = angles;
        if (CorrectCornerAngles(corrected, lengths) &&
            std::all_of(corrected.begin(), corrected.end(), [](double a) { return a > 0.0 && a < kFullTurn; }))
            angles = corrected;
    }
    for (int k = 0; k < n; ++k)
        if (wires[k]) wires[k]->m_normalizedAngle = angles[k];

    ProgressiveWireParameterization progressive;
    if (!progressive.Parameterize(patch)) ok = false;

    // Shifts u so its minimum equals uOffset and v so its mean is zero; a patch with no nodes is
    // left unchanged.
    double uMin = std::numeric_limits<double>::infinity(), vSum = 0.0;
    int count = 0;
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList)) {
        uMin = std::min(uMin, node->m_param[0]);
        vSum += node->m_param[1];
        ++count;
    }
    if (count > 0) {
        const double vMean = vSum / count;
        for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList)) {
            node->m_param[0] = node->m_param[0] - uMin + uOffset;
            node->m_param[1] -= vMean;
        }
    }
    for (KMeshFace* f : Items<KMeshFace>(*patch->m_faceList)) {
        f->EnsureCornerArrays();
        const int corners3 = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
        // GetNode counts from 1. Corners beyond kMaxEdges get no slot, and a missing node writes
        // 0.
        for (int k = 1; k <= corners3; ++k) {
            const KMeshNode* c = f->GetNode(k);
            f->m_cornerU[k - 1] = c ? c->m_param[0] : 0.0;
            f->m_cornerV[k - 1] = c ? c->m_param[1] : 0.0;
        }
    }
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList)) node->m_bJunction = 0;
    // The list is emptied again, so it holds the corner wires only during this call.
    m_cornerList.RemoveAll();
    return ok;
}
