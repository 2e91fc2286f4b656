#pragma once
// Pieces the tests of both cross-parameterization methods build their runs from: a view that
// counts what a method asks of it, a model stretched along the axes, and feature point files at
// the twelve corners of an icosphere.

#include <sstream>
#include <string>

#include "mesh/body.h"
#include "mesh/mesh_patch.h"
#include "support/shapes.h"

namespace method_fixtures {

class CountingView : public KModelView {
public:
    void InvalidateDisplayLists() override { ++invalidated; }
    void Refresh() override { ++refreshed; }
    int invalidated = 0;
    int refreshed = 0;
};

// Same connectivity, other shape: every node stretched along the axes; edge lengths, planes and
// centres follow.
inline void StretchAxes(KMeshPatch& patch, double sx, double sy, double sz) {
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList))
        n->SetPosition(n->m_coord[0] * sx, n->m_coord[1] * sy, n->m_coord[2] * sz);
    for (KMeshEdge* e : Items<KMeshEdge>(patch.m_edgeList)) e->m_length = -1.0;
    for (KMeshFace* f : Items<KMeshFace>(patch.m_faceList)) {
        f->ComputePlane();
        f->ComputeCenter();
    }
}

// A slightly jittered icosphere stretched to an ellipsoid (model 2 of the command tests).
inline void StretchedIcosphere(KMeshPatch& p, int subdivisions) {
    shapes::MakeIcosphere(p, subdivisions, 0.1);
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList))
        n->SetPosition(n->m_coord[0] * 0.6, n->m_coord[1] * 0.9, n->m_coord[2] * 1.4);
}

// Feature point file lines at the twelve icosahedron corners (the first twelve nodes), then extra.
inline std::string CornerLines(const std::string& extra = "") {
    std::ostringstream out;
    for (int i = 1; i <= 12; ++i) out << "n " << i << "\n";
    out << extra;
    return out.str();
}

}  // namespace method_fixtures
