/*
 * CheckMeshValidity reads the patch's faces three times and its nodes once, and fills a
 * MeshValidity record. Counting how often each edge is used in each direction gives the boundary,
 * non-manifold and misoriented edges. A union-find over face numbers gives the connected pieces,
 * and the nodes that lie on faces give the bounding box. A fan over each face gives area and
 * signed volume, taken about the box centre. DescribeModelFault reads only that record and reports
 * the first fault in a fixed order.
 */
#include "mesh/mesh_validity.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "kernel/progress.h"
#include "mesh/mesh_patch.h"

namespace {

// Union-find over face numbers 0..n-1. Find points each entry it passes at its grandparent, which
// shortens later climbs. Join hangs one root under the other, without ranks.
struct DisjointSets {
    std::vector<int> parent;
    explicit DisjointSets(int n) : parent(static_cast<size_t>(n)) { std::iota(parent.begin(), parent.end(), 0); }
    int Find(int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    }
    void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

double Square(double x) { return x * x; }

}  // namespace

MeshValidity CheckMeshValidity(const KMeshPatch& mesh) {
    MeshValidity v;
    v.nodes = mesh.GetNodeCount();
    v.edges = mesh.GetEdgeCount();
    v.faces = mesh.GetFaceCount();

    // Uses of every edge in its own direction and against it, counted from the faces.
    struct Uses {
        int forward = 0, backward = 0;
    };
    std::unordered_map<const KMeshEdge*, Uses> uses;
    uses.reserve(static_cast<size_t>(v.edges));
    std::unordered_map<const KMeshFace*, int> faceNumber;
    faceNumber.reserve(static_cast<size_t>(v.faces));
    int fi = 0;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        KeepProgressAlive();
        faceNumber[f] = fi++;
        // Edge slots run from 1 to m_nEdgeNum, and empty slots are skipped. An edge shared by two
        // faces with matching orientation ends with forward 1 and backward 1.
        for (int k = 1; k <= f->m_nEdgeNum; ++k)
            if (const KMeshEdge* e = f->GetEdge(k)) (f->IsEdgeForward(k) ? uses[e].forward : uses[e].backward)++;
    }
    for (const auto& [e, u] : uses) {
        const int n = u.forward + u.backward;
        if (n == 1) ++v.boundaryEdges;
        // An edge used by three or more faces counts only as non-manifold and never also as
        // misoriented. An edge used twice counts as misoriented only when both uses run the same
        // way (2/0 or 0/2).
        if (n > 2) {
            // The lowest-numbered offender, so that the message does not depend on hashing.
            const int a = std::min(e->m_pStartNode->m_nIndex, e->m_pEndNode->m_nIndex);
            const int b = std::max(e->m_pStartNode->m_nIndex, e->m_pEndNode->m_nIndex);
            // The first offender always sets the pair because the count is still 0. After that the
            // pair is replaced only by one that is lexicographically smaller, so (3,9) replaces
            // (4,1).
            if (v.nonManifoldEdges == 0 || a < v.nonManifoldEnds[0] ||
                (a == v.nonManifoldEnds[0] && b < v.nonManifoldEnds[1])) {
                v.nonManifoldEnds[0] = a;
                v.nonManifoldEnds[1] = b;
            }
            ++v.nonManifoldEdges;
        } else if (u.forward > 1 || u.backward > 1) {
            ++v.misorientedEdges;
        }
    }
    // Faces joined through shared edges; a third face on an edge is joined to the edge's left and
    // right faces, so a membrane does not count as a piece of its own.
    DisjointSets sets(v.faces);
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        KeepProgressAlive();
        for (int k = 1; k <= f->m_nEdgeNum; ++k)
            if (const KMeshEdge* e = f->GetEdge(k))
                for (const KMeshFace* g : {e->m_pLeftFace, e->m_pRightFace})
                    if (g) sets.Join(faceNumber[f], faceNumber.at(g));
    }
    // Each root stands for one piece, so a mesh with no faces has zero components.
    for (int i = 0; i < v.faces; ++i) v.components += sets.Find(i) == i ? 1 : 0;

    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        // Vertices on no face are recorded in list order and left out of the box, so they do not
        // widen the diagonal.
        if (n->m_faceList.IsEmpty()) {
            v.isolatedNodes.push_back(n->m_nIndex);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    }
    if (v.faces > 0) v.diagonal = std::sqrt(Square(hi[0] - lo[0]) + Square(hi[1] - lo[1]) + Square(hi[2] - lo[2]));

    // Area and signed volume over the fan of every face, about the box centre so that a model far
    // from the origin loses no digits.
    const double c0[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        const KMeshNode* p0 = f->GetNode(1);
        if (!p0) continue;
        // The face is fanned from slot 1 into triangles (1,k,k+1). A four-slot face gives (1,2,3)
        // and (1,3,4), and a face with fewer than three slots adds nothing.
        for (int k = 2; k + 1 <= f->m_nEdgeNum; ++k) {
            const KMeshNode* p1 = f->GetNode(k);
            const KMeshNode* p2 = f->GetNode(k + 1);
            if (!p1 || !p2) continue;
            double a[3], b[3], c[3];
            for (int i = 0; i < 3; ++i) {
                a[i] = p0->m_coord[i] - c0[i];
                b[i] = p1->m_coord[i] - c0[i];
                c[i] = p2->m_coord[i] - c0[i];
            }
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product u x w has length twice the triangle's area.
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            v.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // The triple product a·(b×c)/6 is the signed volume of the tetrahedron from the box
            // centre to the triangle. Over a closed surface the sum does not depend on the centre
            // chosen.
            v.signedVolume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                               a[2] * (b[0] * c[1] - b[1] * c[0])) /
                              6.0;
        }
    }
    // Relative to the model's extent: a thousandth of a millionth of the area of its box.
    v.collapsed = v.faces > 0 && (v.diagonal <= 0.0 || v.area <= 1e-9 * v.diagonal * v.diagonal);
    return v;
}

// The checks run in a fixed order and only the first fault found is reported. Boundary edges are
// never reported. snprintf truncates any message longer than the 256-byte buffer.
std::string DescribeModelFault(const MeshValidity& v) {
    char text[256];
    if (v.faces == 0) return "it has no faces";
    if (v.collapsed) return "it is collapsed: its faces enclose no area (all vertices at one point or on a line)";
    if (v.nonManifoldEdges > 0) {
        std::snprintf(text, sizeof text,
                      "it is not a manifold surface: the edge between vertices %d and %d is shared by more "
                      "than two faces (%d such edges)",
                      v.nonManifoldEnds[0], v.nonManifoldEnds[1], v.nonManifoldEdges);
        return text;
    }
    if (v.components > 1) {
        std::snprintf(text, sizeof text, "it consists of %d separate pieces; one connected surface is needed",
                      v.components);
        return text;
    }
    if (!v.OrientationConsistent()) {
        std::snprintf(text, sizeof text,
                      "its faces are not oriented consistently (%d edges are used twice in the same direction)",
                      v.misorientedEdges);
        return text;
    }
    if (!v.isolatedNodes.empty()) {
        std::string s = "it has " + std::to_string(v.isolatedNodes.size()) + " vertices that belong to no face: ";
        // At most five node numbers are listed. With seven isolated vertices, five numbers appear,
        // followed by "and 2 more".
        const size_t shown = std::min<size_t>(v.isolatedNodes.size(), 5);
        for (size_t i = 0; i < shown; ++i) s += (i ? ", " : "") + std::to_string(v.isolatedNodes[i]);
        if (shown < v.isolatedNodes.size())
            s += " and " + std::to_string(v.isolatedNodes.size() - shown) + " more";
        return s;
    }
    // An empty string means the mesh passed every check.
    return "";
}
