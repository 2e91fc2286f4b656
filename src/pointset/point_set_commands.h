#pragma once
// Point-set commands that work on node positions only, whether the model is a triangle mesh or a
// cloud of nodes: normal estimation from nearest neighbours, centring and baking a view rotation.

class KMeshPatch;

// Number of nearest neighbours (the point itself included) that define a node's tangent plane.
constexpr int kNormalNeighbourNum = 21;

// Sets m_normal of every node to the direction of least spread of its 21 nearest neighbours
// (unit length, sign arbitrary). Needs at least 21 nodes: with fewer, prints a warning, changes
// nothing and returns false.
bool EstimateNormals(KMeshPatch* patch);

// Moves the centroid of the nodes to the origin. Face planes, centres and edge lengths are left
// as they are. False (nothing moved) for a null or empty patch.
bool ShiftToOrigin(KMeshPatch* patch);

// Rotates every node by angleY degrees about y, then angleX degrees about x, and recomputes face
// planes, centres and node normals.
void RotateModel(KMeshPatch* patch, double angleY, double angleX);

// Classical Jacobi eigen-decomposition of the symmetric matrix a (overwritten; its diagonal ends
// as the eigenvalues). Columns of v are the eigenvectors. False when 100 rotations did not bring
// every off-diagonal entry below tol.
bool JacobiEigen3(double a[3][3], double v[3][3], double d[3], double tol);
