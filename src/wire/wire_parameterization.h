#pragma once
// Mean value parameterization of wire patches: boundary nodes carry given (u, v) in m_param and
// m_bFixed = 1; every free node becomes the mean-value-weighted average of its neighbours.
// The linear system goes to the nl solver layer for up to 10000 free nodes and to the kernel's
// BiCG solver above that.
//
// Mean value weights are positive for any triangle, so with the boundary fixed on a convex
// polygon every free node lands strictly inside the convex hull of its neighbours and the map
// is one-to-one (no flipped triangle); an affine boundary map is reproduced exactly in the plane.

#include <functional>

#include "kernel/zol_object_list.h"
#include "wire/wire_network.h"

class KMeshNode;

// Fills m_weight of every neighbour of node and returns their sum: per edge
// (tan(alpha / 2) + tan(beta / 2)) / length with alpha, beta the corner angles at node in the
// edge's two faces (face m_cornerAngle); uniform weights 1 when an edge at node has length 0.
double ComputeMeanValueWeights(KMeshNode* node);

// The two ways SolveInterior solves; it picks kNL for up to kMaxNLFreeNodes free nodes.
enum class InteriorSolver { kNL, kKernel };
constexpr int kMaxNLFreeNodes = 10000;
InteriorSolver ChooseInteriorSolver(int freeNodeCount);

// Numbers the free nodes of the patch's m_nodeList (m_nVarIndex) and solves for their m_param.
// False, with an ERROR line, when the solve fails or does not converge (free nodes then hold
// the solver's last finite values, or 0), or when some free nodes have no path through free
// nodes to a fixed node (those are pinned at the mean of the patch's fixed values, the rest is
// solved). Free nodes bordering non-fixed nodes outside the patch leave those out of their
// average, with a WARNING.
bool SolveInterior(WirePatch* patch);
// SolveInterior with the solver path given rather than picked.
bool SolveInteriorWith(WirePatch* patch, InteriorSolver solver);

// While one lives on this thread, SolveInteriorWith keeps the solution of every system it solves
// and gives it back for the same system met again (same rows, coefficients, right-hand sides and
// solver path, told by a 128-bit digest): what solving it again would give. For callers that
// parameterize copies of the same patches many times over. Failed solves are not kept. Does not
// nest: an inner one is inert.
class InteriorSolveMemo {
public:
    InteriorSolveMemo();
    ~InteriorSolveMemo();
    InteriorSolveMemo(const InteriorSolveMemo&) = delete;
    InteriorSolveMemo& operator=(const InteriorSolveMemo&) = delete;

private:
    bool m_active = false;
};

// Orthonormal frame in the plane of a corner triangle A, B, C: origin A, first axis along AB,
// second axis perpendicular to it towards C.
struct CornerFrame {
    double origin[3] = {0, 0, 0};
    double e1[3] = {1, 0, 0};
    double e2[3] = {0, 1, 0};

    // False (frame unchanged) when A = B or the three points are collinear.
    bool Set(const double A[3], const double B[3], const double C[3]);
    void ProjectToCornerFrame(const double P[3], double& u, double& v) const;
    void PointFromCornerFrame(double u, double v, double P[3]) const;
};

// Used by the direct method: the boundary comes from the nodes' m_domainCoord on the plane
// triangle spanned by the patch's three corners.
class ShapePreserveParameterization {
public:
    virtual ~ShapePreserveParameterization() = default;
    // Parameterizes every patch of the list in order; m_param, m_domainCoord, the faces'
    // m_cornerU / m_cornerV and the patch's m_cornerUV are written. A patch whose corners are
    // missing or collinear is skipped with an ERROR line. False when any patch failed.
    bool Parameterize(ZolObList* patches);
};

// Walks each boundary curve of the patch in stretches from feature point to feature point (a
// stretch ends at an edge touching a feature point, or at the curve's last edge). For each stretch,
// p0 and p1 are the feature ends of its first and last edge: onStretch(p0, p1) is called, then
// place(node, p0, p1, t) for every node other than a feature point that the walk reaches, t being
// its arc-length fraction along the stretch.
void ForEachCurveStretchNode(
    WirePatch* patch, const std::function<void(KMeshNode* p0, KMeshNode* p1)>& onStretch,
    const std::function<void(KMeshNode* node, const KMeshNode* p0, const KMeshNode* p1, double t)>& place);

// Used by the clustering method: the corners of m_cornerNodeList are laid out as a polygon
// from the curve lengths and the corner wire nodes' m_normalizedAngle, and the boundary nodes
// are spread along its sides by arc length.
class ProgressiveWireParameterization {
public:
    virtual ~ProgressiveWireParameterization() = default;
    // False when the corner layout or the solve reported a problem.
    bool Parameterize(WirePatch* patch);

    // Corner positions into the corner nodes' m_param. A corner pair without a joining curve
    // prints "false" and takes length -1.0. A corner without a wire node in the patch, or whose
    // wire node has no m_normalizedAngle yet (negative), turns by the regular polygon's angle,
    // with an ERROR / WARNING line. False when any of this happened.
    bool LayoutCorners(WirePatch* patch);
    // Boundary nodes other than feature points, by arc length between the feature points.
    void PlaceCurveNodes(WirePatch* patch);
};
