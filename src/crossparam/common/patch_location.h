#pragma once
// Finding a point of a wire patch's parameter domain among the patch's faces, and its position on
// the mesh. The faces carry their corners' parameters (m_cornerU / m_cornerV) and the patch its
// grid (WirePatch::BuildGrid); positions come from the nodes' m_sourceCoord. Both methods map
// model 1's nodes into model 2's patches this way.

class KMeshFace;
class WirePatch;

// The three corners of a face's parameter triangle, as numbers and as points of the plane.
struct FaceParams {
    double us[3], vs[3];
    double p[3][3];
};

// (u, v, 0).
void Point2(double u, double v, double out[3]);
// False for a face that is not a triangle or has no corner parameters.
bool ReadFaceParams(const KMeshFace* f, FaceParams& fp);
// The point of the mesh with the barycentric weights of uv in the face's parameter triangle.
void FacePoint(const KMeshFace* f, const FaceParams& fp, const double uv[3], double out[3]);
// Looks for uv in the grid cells of Q around it (3 x 3): the first face whose parameter triangle
// holds uv, or passes within 1e-5 of it, gives the image in out. False when none does, when uv is
// not finite or Q has no grid.
bool LocateInGrid(const WirePatch* Q, const double uv[3], double out[3]);
// The face of Q whose parameter triangle is nearest to uv (the first in face-list order among
// equally near ones), and the image of the nearest point of that triangle. Searches outward from
// uv's cell when Q's grid was built over finite parameters, else scans the faces. False when Q
// has no face with parameters or uv is not finite.
bool NearestFacePoint(const WirePatch* Q, const double uv[3], double out[3]);
