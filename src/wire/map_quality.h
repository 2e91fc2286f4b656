#pragma once
// Quality measures of a map between two surfaces, shared by both cross-parameterization methods
// and the reports of the command-line tool.

#include <array>
#include <memory>
#include <vector>

class KMeshPatch;

// L2 stretch of the piecewise linear map m_sourceCoord -> m_mappedCoord over the faces of mesh
// (Sander et al. 2001), each source triangle first scaled to the area of its image, so the value
// measures shape distortion only: 1 for a map that is a similarity on every triangle, larger
// otherwise. Faces with a zero area on either side are skipped (reported when verbose, as are
// the few faces whose value comes out below 1 by rounding). Node positions are not touched.
// 0 when no face counts.
double ComputeStretch(KMeshPatch* mesh, bool verbose = true);
// The same L2 stretch face by face, in the order of mesh's face list: 0 for a face that does not
// count (not a triangle, or of zero area on either side).
std::vector<double> ComputeFaceStretch(const KMeshPatch& mesh);

struct FlipCount {
    int flipped = 0;     // faces whose normal points against target's surface
    int degenerate = 0;  // faces of (almost) no area, not judged
    int faces = 0;       // faces judged
};

// Faces of result (positions m_coord) whose normal has a negative dot product with target's
// surface normal at the point of target nearest to the face's centroid. The normal there is the
// face normal inside a face, the sum of the two unit face normals on an edge and the
// angle-weighted sum of the unit face normals at a vertex. Faces of area below 1e-12 times the
// squared diagonal of target's bounding box are counted as degenerate instead. perFace, when
// given, receives per face of result (polygons count once) 1 flipped, 2 degenerate, 0 otherwise.
FlipCount CountFlippedTriangles(const KMeshPatch& result, const KMeshPatch& target,
                                std::vector<char>* perFace = nullptr);

// Largest distance of a node of points (m_coord) from the surface of target; infinity when a
// node is not finite or target has no face.
double MaxDistanceToSurface(const KMeshPatch& points, const KMeshPatch& target);

// Nearest points of a triangle mesh (m_coord), found through a grid of cells built once.
// Queries that come one after another near the same place may pass a hint: an int the caller
// keeps (-1 at first) that the query reads as a place to start from and sets to where the
// nearest point was found. The answers are the same with or without it (up to which of several
// exactly equally near triangles is taken), only quicker.
class SurfaceLocator {
public:
    explicit SurfaceLocator(const KMeshPatch& surface);
    ~SurfaceLocator();
    SurfaceLocator(const SurfaceLocator&) = delete;
    SurfaceLocator& operator=(const SurfaceLocator&) = delete;

    // The point of the surface nearest to p and the surface normal there (not normalised, as in
    // CountFlippedTriangles). False for an empty surface or a point that is not finite.
    bool Nearest(const double p[3], double point[3], double normal[3], int* hint = nullptr);
    // The nearest point and the surface normals (not normalised) at the nearest points of every
    // triangle whose distance from p is within margin of the nearest one's: the normal a judge
    // sees is one of them, whichever of those nearly equally near triangles it picks. The nearest
    // triangle's comes first.
    bool NearestNormals(const double p[3], double margin, double point[3],
                        std::vector<std::array<double, 3>>& normals, int* hint = nullptr);
    // The nearest point and the face holding it: its 1-based position in the surface's face list.
    bool NearestFace(const double p[3], double point[3], int& face);

private:
    struct Grid;
    std::unique_ptr<Grid> m_grid;
};
