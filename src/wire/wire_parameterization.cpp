/*
 * Sets up and solves the linear system that places a wire patch's free nodes at
 * mean-value-weighted averages of their neighbours, and uses it in two parameterizations.
 * BuildInteriorSystem numbers the free nodes through m_nVarIndex and turns the weights from
 * ComputeMeanValueWeights into sparse rows. SolveWithNL or SolveWithKernel solves those rows for u
 * and v, and SolveInteriorWith writes the results into m_param. While an InteriorSolveMemo lives
 * on the thread, a thread-local map keeps each solved system's solution under a digest of that
 * system. ShapePreserveParameterization fixes the boundary from projected domain coordinates,
 * while ProgressiveWireParameterization lays out the corners, then the curve nodes, then fixes the
 * wire nodes before solving.
 */
#include "wire/wire_parameterization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "kernel/digest.h"
#include "kernel/progress.h"
#include "kernel/sparse_matrix.h"
#include "mesh/mesh_patch.h"
#include "nl/nl.h"

namespace {

constexpr double kPi = 3.141592654;
// Convergence bound shared by both solver paths: the nl threshold, and the largest BiCG relative
// residual accepted.
constexpr double kSolveTolerance = 1e-10;

// The rows of one patch's system: u_i - sum(c_ij u_j) = rhsU_i over free neighbours j, with
// the fixed neighbours' share in rhsU / rhsV. The same rows serve both solver paths.
struct InteriorSystem {
    std::vector<KMeshNode*> freeNodes;
    // Starts at {0} so that row i spans cols[rowStart[i] .. rowStart[i + 1]); one entry is pushed
    // per free node, giving n + 1 in all.
    std::vector<int> rowStart{0};
    std::vector<int> cols;
    std::vector<double> coefs;  // c_ij = w_j / W > 0
    std::vector<double> rhsU, rhsV;
};

// True for a free node left unnumbered, which lies outside the patch; BuildInteriorSystem resets
// such neighbours to -1 before numbering.
bool NotInPatchAndFree(const KMeshNode* r) { return !r->m_bFixed && r->m_nVarIndex < 0; }

// Free nodes that reach a fixed node through free nodes; the others would make the system singular.
std::vector<char> ReachFromBoundary(const InteriorSystem& sys) {
    const size_t n = sys.freeNodes.size();
    std::vector<char> reached(n, 0);
    std::vector<int> queue;
    // Seeds are free nodes with at least one fixed neighbour; the break keeps each one queued
    // once.
    for (size_t i = 0; i < n; ++i)
        for (KMeshEdge* e : Items<KMeshEdge>(sys.freeNodes[i]->m_edgeList))
            if (e->GetOtherNode(sys.freeNodes[i])->m_bFixed) {
                reached[i] = 1;
                queue.push_back(static_cast<int>(i));
                break;
            }
    // Breadth-first over free neighbours numbered in this patch; fixed nodes and outside nodes
    // (index -1) are not crossed, and the reached flag keeps every node queued once.
    for (size_t head = 0; head < queue.size(); ++head) {
        KMeshNode* q = sys.freeNodes[queue[head]];
        for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) {
            KMeshNode* r = e->GetOtherNode(q);
            if (r->m_bFixed || r->m_nVarIndex < 0 || reached[r->m_nVarIndex]) continue;
            reached[r->m_nVarIndex] = 1;
            queue.push_back(r->m_nVarIndex);
        }
    }
    return reached;
}

// Numbers the free nodes and builds their rows. False when some free nodes had to be pinned.
bool BuildInteriorSystem(WirePatch* patch, InteriorSystem& sys) {
    // Free nodes are taken in m_nodeList order, which fixes their row numbers.
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList))
        if (!node->m_bFixed) sys.freeNodes.push_back(node);
    // A free neighbour that is not numbered below lies outside the patch.
    for (KMeshNode* q : sys.freeNodes)
        for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) e->GetOtherNode(q)->m_nVarIndex = -1;
    const int n = static_cast<int>(sys.freeNodes.size());
    // Numbering comes after the reset, so a free neighbour still at -1 lies outside the patch.
    for (int i = 0; i < n; ++i) sys.freeNodes[i]->m_nVarIndex = i;

    // Where a free node has no way to the boundary, pin it at the mean boundary value.
    double meanU = 0.0, meanV = 0.0;
    int fixedCount = 0;
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList))
        if (node->m_bFixed) {
            meanU += node->m_param[0];
            meanV += node->m_param[1];
            ++fixedCount;
        }
    // With no fixed node in m_nodeList, the mean stays (0, 0).
    if (fixedCount > 0) {
        meanU /= fixedCount;
        meanV /= fixedCount;
    }
    const std::vector<char> reached = ReachFromBoundary(sys);
    int isolated = 0, borderingOutside = 0;

    sys.rhsU.assign(n, 0.0);
    sys.rhsV.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        KMeshNode* q = sys.freeNodes[i];
        // An unreached node gets an empty row, so its equations reduce to u_i = meanU and v_i =
        // meanV.
        if (!reached[i]) {
            ++isolated;
            sys.rhsU[i] = meanU;
            sys.rhsV[i] = meanV;
            sys.rowStart.push_back(static_cast<int>(sys.cols.size()));
            continue;
        }
        // Fills every neighbour's m_weight; the weights of free neighbours outside the patch are
        // then taken out of the total, so the kept coefficients still sum to 1.
        double total = ComputeMeanValueWeights(q);
        bool outside = false;
        for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) {
            KMeshNode* r = e->GetOtherNode(q);
            if (NotInPatchAndFree(r)) {
                total -= r->m_weight;
                outside = true;
            }
        }
        if (outside) ++borderingOutside;
        // The negated test also catches NaN. Example: five neighbours, one of them free and
        // outside the patch: each weight becomes 1, total is 4, and the other four get c = 0.25.
        if (!(total > 0.0) || !std::isfinite(total)) {
            // Degenerate angles everywhere around q: fall back to the plain average.
            total = 0.0;
            for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) {
                KMeshNode* r = e->GetOtherNode(q);
                r->m_weight = 1.0;
                if (!NotInPatchAndFree(r)) total += 1.0;
            }
        }
        for (KMeshEdge* e : Items<KMeshEdge>(q->m_edgeList)) {
            KMeshNode* r = e->GetOtherNode(q);
            if (NotInPatchAndFree(r)) continue;
            // Fixed neighbours go into the right-hand side and free ones become off-diagonal
            // columns; a zero coefficient adds no column.
            const double c = r->m_weight / total;
            if (r->m_bFixed) {
                sys.rhsU[i] += c * r->m_param[0];
                sys.rhsV[i] += c * r->m_param[1];
            } else if (c != 0.0) {
                sys.cols.push_back(r->m_nVarIndex);
                sys.coefs.push_back(c);
            }
        }
        // Closes row i even when it has no columns because all its neighbours are fixed.
        sys.rowStart.push_back(static_cast<int>(sys.cols.size()));
    }
    if (borderingOutside > 0)
        std::printf("WARNING: SolveInterior: %d free nodes of patch %d border free nodes outside it\n",
                    borderingOutside, patch->m_nIndex);
    if (isolated > 0)
        std::printf("ERROR: SolveInterior: %d free nodes of patch %d have no path to a fixed node\n",
                    isolated, patch->m_nIndex);
    // Bordering outside nodes still counts as success; only pinned nodes make the build false.
    return isolated == 0;
}

// Unknowns interleave u and v: variable 2i is u_i and 2i + 1 is v_i, each with its own row x_i -
// sum(c_ij x_j) = rhs_i.
bool SolveWithNL(const InteriorSystem& sys, std::vector<double>& u, std::vector<double>& v) {
    const int n = static_cast<int>(sys.freeNodes.size());
    nlNewContext();
    // Uses SuperLU's direct solve when the nl layer can load it, else conjugate gradients with a
    // Jacobi preconditioner.
    if (nlInitExtension("SUPERLU")) {
        nlSolverParameteri(NL_SOLVER, NL_PERM_SUPERLU_EXT);
    } else {
        nlSolverParameteri(NL_SOLVER, NL_CG);
        nlSolverParameteri(NL_PRECONDITIONER, NL_PRECOND_JACOBI);
    }
    nlSolverParameteri(NL_NB_VARIABLES, 2 * n);
    // The square system is solved as it stands, not in the least-squares sense.
    nlSolverParameteri(NL_LEAST_SQUARES, NL_FALSE);
    nlSolverParameteri(NL_MAX_ITERATIONS, 10000);
    nlSolverParameterd(NL_THRESHOLD, kSolveTolerance);
    nlBegin(NL_SYSTEM);
    for (int i = 0; i < n; ++i) {
        // Start values of 0 for the iterative path.
        nlSetVariable(2 * i, 0.0);
        nlSetVariable(2 * i + 1, 0.0);
    }
    nlBegin(NL_MATRIX);
    for (int i = 0; i < n; ++i) {
        for (int uv = 0; uv < 2; ++uv) {
            // Rows read sum(a x) + rhs = 0, hence the negated fixed share.
            nlRowParameterd(NL_RIGHT_HAND_SIDE, uv == 0 ? -sys.rhsU[i] : -sys.rhsV[i]);
            nlBegin(NL_ROW);
            nlCoefficient(2 * i + uv, 1.0);
            for (int k = sys.rowStart[i]; k < sys.rowStart[i + 1]; ++k)
                nlCoefficient(2 * sys.cols[k] + uv, -sys.coefs[k]);
            nlEnd(NL_ROW);
        }
    }
    nlEnd(NL_MATRIX);
    nlEnd(NL_SYSTEM);
    // The variables are read back even when the solve failed; SolveInteriorWith then checks them
    // for finiteness.
    const bool ok = nlSolve() == NL_TRUE;
    u.resize(n);
    v.resize(n);
    for (int i = 0; i < n; ++i) {
        u[i] = nlGetVariable(2 * i);
        v[i] = nlGetVariable(2 * i + 1);
    }
    // Frees the context made at the start, so each call leaves no nl state behind.
    nlDeleteContext(nlGetCurrent());
    return ok;
}

bool SolveWithKernel(const InteriorSystem& sys, int patchIndex, std::vector<double>& u,
                     std::vector<double>& v) {
    const int n = static_cast<int>(sys.freeNodes.size());
    // A = I - C, the same rows as the nl path; u and v are solved separately on this one matrix.
    ZolSparseMatrix A;
    A.Resize(n, n);
    for (int i = 0; i < n; ++i) {
        A.PushEntry(i, i, 1.0);
        for (int k = sys.rowStart[i]; k < sys.rowStart[i + 1]; ++k)
            A.PushEntry(i, sys.cols[k], -sys.coefs[k]);
    }
    A.SortRows(true);
    // u and v start as the right-hand sides; SolveBiCG is handed each vector, and the code reads
    // that same vector back as the solution.
    u = sys.rhsU;
    v = sys.rhsV;
    if (sys.cols.empty()) return true;  // identity: the right-hand sides are the solution
    bool ok = true;
    const char* names[2] = {"u", "v"};
    std::vector<double>* rhs[2] = {&u, &v};
    for (int c = 0; c < 2; ++c) {
        int iterations = 0;
        double error = 0.0;
        // Fails when BiCG reports failure or the residual exceeds the tolerance, and the negated
        // test also fails on a NaN residual; a failed u does not stop v from being solved.
        if (!ZolSparseMatrix::SolveBiCG(A, *rhs[c], iterations, error, kSolveTolerance) ||
            !(error <= kSolveTolerance)) {
            std::printf(
                "ERROR: SolveInterior: BiCG on patch %d (%s) stopped after %d iterations with relative "
                "residual %g\n",
                patchIndex, names[c], iterations, error);
            ok = false;
        }
    }
    return ok;
}

// The solutions an InteriorSolveMemo keeps, by digest of the system and solver path.
struct Solution {
    std::vector<double> u, v;
};
using SolutionMemo = std::map<std::array<uint64_t, 2>, Solution>;
// Per thread, so solves on different threads never share a memo; null while no InteriorSolveMemo
// is active on this thread.
thread_local SolutionMemo* g_memo = nullptr;

// Each size goes in before its values, so different splits of the same numbers give different
// digests; indices go in as 32-bit patterns. The SUPERLU probe runs only for kNL because &&
// short-circuits.
std::array<uint64_t, 2> SystemDigest(const InteriorSystem& sys, InteriorSolver solver) {
    Digest128 digest(0x452821e638d01377ull, 0xbe5466cf34e90c6cull);
    auto put = [&](uint64_t w) { digest.Put(w); };
    auto putDoubles = [&](const std::vector<double>& values) {
        put(values.size());
        for (double d : values) digest.PutDouble(d);
    };
    put(static_cast<uint64_t>(solver));
    // The nl layer's path depends on whether its direct solver is on.
    put(solver == InteriorSolver::kNL && nlInitExtension("SUPERLU") ? 1 : 0);
    put(sys.freeNodes.size());
    put(sys.rowStart.size());
    for (int r : sys.rowStart) put(static_cast<uint64_t>(static_cast<uint32_t>(r)));
    put(sys.cols.size());
    for (int c : sys.cols) put(static_cast<uint64_t>(static_cast<uint32_t>(c)));
    putDoubles(sys.coefs);
    putDoubles(sys.rhsU);
    putDoubles(sys.rhsV);
    return digest.Value();
}

}  // namespace

// Only the outermost memo on a thread creates the map and marks itself active; an inner one finds
// g_memo set and stays inert.
InteriorSolveMemo::InteriorSolveMemo() {
    if (g_memo) return;
    g_memo = new SolutionMemo;
    m_active = true;
}

InteriorSolveMemo::~InteriorSolveMemo() {
    // An inert memo leaves the outer map alone; the active one deletes it and clears g_memo,
    // dropping every kept solution.
    if (!m_active) return;
    delete g_memo;
    g_memo = nullptr;
}

double ComputeMeanValueWeights(KMeshNode* node) {
    if (!node) return 0.0;
    // Each face at the node borders two of its edges: its tan(angle / 2) is worked out once.
    constexpr int kKept = 16;
    // Up to 16 faces are cached; beyond that halfTan still answers but recomputes each time.
    const KMeshFace* keptFaces[kKept];
    double keptTans[kKept];
    int kept = 0;
    auto halfTan = [&](const KMeshFace* f) {
        for (int i = 0; i < kept; ++i)
            if (keptFaces[i] == f) return keptTans[i];
        // Half of the node's corner angle in face f, taken from m_cornerAngle when it is filled.
        const double t = std::tan(FaceCornerAngle(f, FaceCornerOf(f, node)) / 2.0);
        if (kept < kKept) {
            keptFaces[kept] = f;
            keptTans[kept++] = t;
        }
        return t;
    };
    double total = 0.0;
    for (KMeshEdge* e : Items<KMeshEdge>(node->m_edgeList)) {
        KMeshNode* r = e->GetOtherNode(node);
        const double length = e->GetLength();
        // Example: a node with six neighbours and one collapsed edge sets all six weights to 1 and
        // returns 6, overwriting any weights this loop already wrote.
        if (length == 0.0) {
            // Angles mean nothing at a collapsed edge: plain average over the one-ring.
            int count = 0;
            for (KMeshEdge* e2 : Items<KMeshEdge>(node->m_edgeList)) {
                e2->GetOtherNode(node)->m_weight = 1.0;
                ++count;
            }
            return count;
        }
        // Example: corner angles of pi/2 in both faces and a length of 2 give (1 + 1) / 2 = 1.
        const double w = (halfTan(e->m_pLeftFace) + halfTan(e->m_pRightFace)) / length;
        r->m_weight = w;
        total += w;
    }
    return total;
}

// Counts up to and including kMaxNLFreeNodes take the nl path; 10001 and above go to BiCG.
InteriorSolver ChooseInteriorSolver(int freeNodeCount) {
    return freeNodeCount <= kMaxNLFreeNodes ? InteriorSolver::kNL : InteriorSolver::kKernel;
}

bool SolveInterior(WirePatch* patch) {
    if (!patch) return false;
    int freeCount = 0;
    // Counts free nodes by m_bFixed as BuildInteriorSystem does, so the choice matches the
    // system's size.
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList))
        if (!node->m_bFixed) ++freeCount;
    return SolveInteriorWith(patch, ChooseInteriorSolver(freeCount));
}

bool SolveInteriorWith(WirePatch* patch, InteriorSolver solver) {
    if (!patch) return false;
    InteriorSystem sys;
    // A false build is kept in ok, but the solve still runs, with pinned nodes as identity rows.
    bool ok = BuildInteriorSystem(patch, sys);
    // No free nodes means there is nothing to solve or to remember.
    if (sys.freeNodes.empty()) return ok;

    std::vector<double> u, v;
    std::array<uint64_t, 2> key{};
    const Solution* known = nullptr;
    // The digest is computed only while a memo is active; the same key serves the lookup and the
    // later store.
    if (g_memo) {
        key = SystemDigest(sys, solver);
        if (auto it = g_memo->find(key); it != g_memo->end()) known = &it->second;
    }
    bool solved = true;
    if (known) {
        // A hit copies the kept vectors, and no solver is called.
        u = known->u;
        v = known->v;
    } else {
        solved = solver == InteriorSolver::kNL ? SolveWithNL(sys, u, v)
                                               : SolveWithKernel(sys, patch->m_nIndex, u, v);
        // Only successful solves are stored, so a failed system is solved again the next time it
        // is met.
        if (solved && g_memo) g_memo->emplace(key, Solution{u, v});
    }
    if (!solved) {
        // The kernel path has already printed its own BiCG error.
        if (solver == InteriorSolver::kNL)
            std::printf("ERROR: SolveInterior: the solve of patch %d failed\n", patch->m_nIndex);
        ok = false;
    }
    int nonFinite = 0;
    for (size_t i = 0; i < sys.freeNodes.size(); ++i) {
        const bool finite = std::isfinite(u[i]) && std::isfinite(v[i]);
        if (!finite) ++nonFinite;
        // Non-finite values become 0, so later code sees finite parameters; the count drives the
        // error line.
        sys.freeNodes[i]->m_param[0] = finite ? u[i] : 0.0;
        sys.freeNodes[i]->m_param[1] = finite ? v[i] : 0.0;
    }
    if (nonFinite > 0) {
        std::printf("ERROR: SolveInterior: %d nodes of patch %d got no finite parameter\n", nonFinite,
                    patch->m_nIndex);
        ok = false;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------

bool CornerFrame::Set(const double A[3], const double B[3], const double C[3]) {
    // N = AB x AC is the normal, and t = N x AB lies in the plane, perpendicular to AB, on C's
    // side. Example: A = (0,0,0), B = (2,0,0), C = (0,3,0) give N = (0,0,6) and t = (0,12,0), so
    // e1 = (1,0,0) and e2 = (0,1,0).
    const double ab[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double ac[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
    const double N[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                         ab[0] * ac[1] - ab[1] * ac[0]};
    const double t[3] = {N[1] * ab[2] - N[2] * ab[1], N[2] * ab[0] - N[0] * ab[2],
                         N[0] * ab[1] - N[1] * ab[0]};
    const double lab = std::sqrt(ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
    const double lt = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    // lt is 0 when N is 0, that is for collinear points or A = B; the negated tests also reject
    // NaN. The members are written only after this check.
    if (!(lab > 0.0) || !(lt > 0.0) || !std::isfinite(lab) || !std::isfinite(lt)) return false;
    for (int i = 0; i < 3; ++i) {
        origin[i] = A[i];
        e1[i] = ab[i] / lab;
        e2[i] = t[i] / lt;
    }
    return true;
}

// Dot products with e1 and e2 drop the component along the normal, so a point off the plane maps
// to its projection.
void CornerFrame::ProjectToCornerFrame(const double P[3], double& u, double& v) const {
    const double d[3] = {P[0] - origin[0], P[1] - origin[1], P[2] - origin[2]};
    u = d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2];
    v = d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2];
}

// Inverse of the projection for points that lie in the plane.
void CornerFrame::PointFromCornerFrame(double u, double v, double P[3]) const {
    for (int i = 0; i < 3; ++i) P[i] = origin[i] + u * e1[i] + v * e2[i];
}

bool ShapePreserveParameterization::Parameterize(ZolObList* patches) {
    if (!patches) return false;
    bool ok = true;
    for (WirePatch* patch : Items<WirePatch>(*patches)) {
        // Returns false at once when progress reporting asks to stop, leaving the remaining
        // patches untouched.
        if (!ReportProgress("Parameterizing patches")) return false;
        if (!patch) continue;
        CornerFrame frame;
        if (!patch->m_corners[0] || !patch->m_corners[1] || !patch->m_corners[2] ||
            !frame.Set(patch->m_corners[0]->m_coord, patch->m_corners[1]->m_coord,
                       patch->m_corners[2]->m_coord)) {
            std::printf("ERROR: ShapePreserveParameterization: patch %d has no corner triangle\n",
                        patch->m_nIndex);
            ok = false;
            continue;
        }
        // Fixed nodes get their (u, v) from their domain coordinates in the corner frame.
        for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList))
            if (node->m_bFixed)
                frame.ProjectToCornerFrame(node->m_domainCoord, node->m_param[0], node->m_param[1]);
        // Wire nodes are fixed here so that SolveInterior treats them as boundary values.
        for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList)) w->m_pNode->m_bFixed = 1;
        // A failed solve makes the result false, but the patch is still written back.
        if (!SolveInterior(patch)) ok = false;
        // Every node of the patch, fixed or solved, gets its m_domainCoord rewritten as a point in
        // the corner plane.
        for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList))
            frame.PointFromCornerFrame(node->m_param[0], node->m_param[1], node->m_domainCoord);
        for (KMeshFace* f : Items<KMeshFace>(*patch->m_faceList)) {
            f->EnsureCornerArrays();
            // At most kMaxEdges corners are copied; a missing corner node gets (0, 0).
            const int n = std::min(f->m_nEdgeNum, KMeshFace::kMaxEdges);
            for (int k = 1; k <= n; ++k) {
                const KMeshNode* corner = f->GetNode(k);
                f->m_cornerU[k - 1] = corner ? corner->m_param[0] : 0.0;
                f->m_cornerV[k - 1] = corner ? corner->m_param[1] : 0.0;
            }
        }
        // Corner presence was checked above, so all three corners are non-null here.
        for (int i = 0; i < 3; ++i) {
            patch->m_cornerUV[i][0] = patch->m_corners[i]->m_param[0];
            patch->m_cornerUV[i][1] = patch->m_corners[i]->m_param[1];
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------

bool ProgressiveWireParameterization::Parameterize(WirePatch* patch) {
    if (!patch) return false;
    // Every fixed flag is cleared first, so only the wire nodes fixed below act as boundary in the
    // solve.
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_nodeList)) node->m_bFixed = 0;
    // The order matters: PlaceCurveNodes interpolates between feature points whose m_param
    // LayoutCorners has just set.
    bool ok = LayoutCorners(patch);
    PlaceCurveNodes(patch);
    for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList)) w->m_pNode->m_bFixed = 1;
    if (!SolveInterior(patch)) ok = false;
    return ok;
}

bool ProgressiveWireParameterization::LayoutCorners(WirePatch* patch) {
    if (!patch) return false;
    std::vector<KMeshNode*> corners;
    for (KMeshNode* node : Items<KMeshNode>(*patch->m_cornerNodeList)) corners.push_back(node);
    const int c = static_cast<int>(corners.size());
    if (c == 0) return true;
    bool ok = true;

    std::vector<WireNode*> wireNodes(c, nullptr);
    // A corner gets its wire node only when it is a feature point (m_nFeatureIndex >= 0);
    // otherwise its entry stays null.
    for (int i = 0; i < c; ++i)
        for (WireNode* w : Items<WireNode>(*patch->m_wireNodeList))
            if (w->m_pNode == corners[i] && corners[i]->m_nFeatureIndex >= 0) {
                wireNodes[i] = w;
                break;
            }

    std::vector<double> lengths(c, -1.0);
    // lengths[i] is the side from corner i to corner i + 1, wrapping at the end, taken from a
    // curve whose first and last edges touch the two corners in either order.
    for (int i = 0; i < c; ++i) {
        const KMeshNode* a = corners[i];
        const KMeshNode* b = corners[(i + 1) % c];
        bool found = false;
        for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
            auto* first = static_cast<KMeshEdge*>(curve->m_edgeList->GetHead());
            auto* last = static_cast<KMeshEdge*>(curve->m_edgeList->GetTail());
            if (!first) continue;
            if ((first->HasNode(a) && last->HasNode(b)) || (first->HasNode(b) && last->HasNode(a))) {
                lengths[i] = curve->GetLength();
                found = true;
                break;
            }
        }
        if (!found) {
            std::printf("false");
            ok = false;
        }
    }

    corners[0]->m_param[0] = corners[0]->m_param[1] = 0.0;
    // With one corner, only corner 0 is placed; corner 1 goes on the u axis at distance
    // lengths[0].
    if (c < 2) return ok;
    corners[1]->m_param[0] = lengths[0];
    corners[1]->m_param[1] = 0.0;
    // Interior angle of a regular c-gon: pi/3 for three corners, pi/2 for four.
    const double regularAngle = kPi * (c - 2) / c;
    double theta = 0.0;
    // Each step turns by the exterior angle at corner i - 1, so only corners 1 .. c-2 supply
    // angles, and the side back to corner 0 is not imposed. Example, c = 4 with right angles:
    // corner 2 = (L0, L1) and corner 3 = (L0 - L2, L1), counterclockwise.
    for (int i = 2; i < c; ++i) {
        double angle = regularAngle;
        const WireNode* w = wireNodes[i - 1];
        if (!w) {
            std::printf("ERROR: LayoutCorners: corner %d of patch %d has no wire node\n", i - 1,
                        patch->m_nIndex);
            ok = false;
        } else if (w->m_normalizedAngle < 0.0) {
            std::printf("WARNING: LayoutCorners: corner %d of patch %d has no corner angle\n", i - 1,
                        patch->m_nIndex);
            ok = false;
        } else {
            angle = w->m_normalizedAngle;
        }
        theta += kPi - angle;
        corners[i]->m_param[0] = corners[i - 1]->m_param[0] + lengths[i - 1] * std::cos(theta);
        corners[i]->m_param[1] = corners[i - 1]->m_param[1] + lengths[i - 1] * std::sin(theta);
    }
    return ok;
}

void ForEachCurveStretchNode(
    WirePatch* patch, const std::function<void(KMeshNode* p0, KMeshNode* p1)>& onStretch,
    const std::function<void(KMeshNode* node, const KMeshNode* p0, const KMeshNode* p1, double t)>& place) {
    if (!patch) return;
    auto isFeature = [](const KMeshNode* n) { return n->m_nFeatureIndex >= 0; };
    auto touchesFeature = [&](const KMeshEdge* e) {
        return isFeature(e->m_pStartNode) || isFeature(e->m_pEndNode);
    };
    // The end of an edge that is a feature point (its start when both are).
    auto featureEnd = [&](const KMeshEdge* e) {
        // When neither end is a feature point, as at a curve's last edge, the end node is
        // returned.
        return isFeature(e->m_pStartNode) ? e->m_pStartNode : e->m_pEndNode;
    };
    std::vector<KMeshEdge*> edges;
    for (WireBndCurve* curve : Items<WireBndCurve>(*patch->m_bndCurveList)) {
        edges.clear();
        for (KMeshEdge* e : Items<KMeshEdge>(*curve->m_edgeList)) edges.push_back(e);
        const int m = static_cast<int>(edges.size());
        int open = 0;
        for (int i = 0; i < m; ++i) {
            // An edge touching a feature point closes the stretch unless it is the stretch's first
            // edge, so a stretch that starts at a feature point runs on to the next one.
            const bool closes = i == m - 1 || (i != open && touchesFeature(edges[i]));
            if (!closes) continue;
            KMeshNode* p0 = featureEnd(edges[open]);
            KMeshNode* p1 = featureEnd(edges[i]);
            if (onStretch) onStretch(p0, p1);
            double total = 0.0;
            for (int k = open; k <= i; ++k) total += edges[k]->GetLength();
            double walked = 0.0;
            for (int k = open; k <= i; ++k) {
                KMeshEdge* e = edges[k];
                walked += e->GetLength();
                // Example: edges of lengths 1, 2 and 1 between two feature points place the inner
                // nodes at t = 0.25 and 0.75; the third edge reaches the feature point and is
                // skipped.
                KMeshNode* reached = e->m_bCurveForward ? e->m_pEndNode : e->m_pStartNode;
                if (isFeature(reached)) continue;
                // A zero-length stretch places its nodes at t = 0, that is on p0.
                place(reached, p0, p1, total > 0.0 ? walked / total : 0.0);
            }
            open = i + 1;
        }
    }
}

void ProgressiveWireParameterization::PlaceCurveNodes(WirePatch* patch) {
    ForEachCurveStretchNode(patch, nullptr,
                            [](KMeshNode* node, const KMeshNode* p0, const KMeshNode* p1, double t) {
                                // Straight-line interpolation in (u, v) between the two feature
                                // points' parameters.
                                node->m_param[0] = p0->m_param[0] + t * (p1->m_param[0] - p0->m_param[0]);
                                node->m_param[1] = p0->m_param[1] + t * (p1->m_param[1] - p0->m_param[1]);
                            });
}
