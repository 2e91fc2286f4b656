/*
 * Brings a pair of meshes near unit size by a power of two for a run and back afterwards. The
 * larger of the two bounding-box diagonals picks one exponent that both meshes share. Scale
 * applies it to every stored coordinate set, then recomputes face planes, face centres and node
 * normals, and resets edge lengths.
 */
#include "crossparam/common/unit_scale.h"

#include <algorithm>
#include <cmath>

#include "mesh/mesh_patch.h"

namespace {

double Diagonal(const KMeshPatch* mesh) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    // An empty mesh leaves lo above hi and counts as size 0, which turns scaling off.
    if (lo[0] > hi[0]) return 0.0;
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

// Exact for every finite coordinate: only the exponent changes.
void Scale(KMeshPatch* mesh, int k) {
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
        for (int c = 0; c < 3; ++c) {
            n->m_coord[c] = std::ldexp(n->m_coord[c], k);
            n->m_sourceCoord[c] = std::ldexp(n->m_sourceCoord[c], k);
            n->m_mappedCoord[c] = std::ldexp(n->m_mappedCoord[c], k);
        }
    // Lengths are set to -1, as PrepareForWireNetwork does before calling GetLength.
    for (KMeshEdge* e : Items<KMeshEdge>(mesh->m_edgeList)) e->m_length = -1.0;
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        f->ComputePlane();
        f->ComputeCenter();
    }
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->ComputeNormal();
}

}  // namespace

UnitScale::UnitScale(KMeshPatch* model1, KMeshPatch* model2) : m_meshes{model1, model2} {
    if (!model1 || !model2) return;
    const double d = std::max(Diagonal(model1), Diagonal(model2));
    // A NaN or infinite diagonal also turns scaling off. Example: d = 1000 gives log2 of about
    // 9.97, exponent -10, and a diagonal of 1000/1024, about 0.98. d = 100 gives exponent -7 and
    // about 0.78. d = 0.001 gives exponent 10 and about 1.02.
    if (!(d > 0.0) || !std::isfinite(d) || (d >= 1.0 / 64 && d <= 64.0)) return;
    m_exponent = -static_cast<int>(std::lround(std::log2(d)));
    for (KMeshPatch* m : m_meshes) Scale(m, m_exponent);
}

void UnitScale::Restore() {
    // Zeroing m_exponent makes any later call do nothing, including the destructor's call after an
    // explicit Restore.
    if (m_exponent == 0) return;
    for (KMeshPatch* m : m_meshes) Scale(m, -m_exponent);
    m_exponent = 0;
}
