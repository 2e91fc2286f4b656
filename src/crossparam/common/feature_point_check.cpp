/*
 * Checks two feature point tables against their meshes before a run and returns the findings as
 * plain sentences. The blocking checks are slots set on one model only, numbers naming no node,
 * two slots on one node, and slots on faceless, open or non-manifold vertices; a gap among the
 * slots is only a warning. FindPieces finds open parts by joining faces across shared edges with
 * the Root union-find, and FanCount finds pinches by doing the same for the faces around one node.
 * The exchanged-pair test runs last, and only when nothing blocks.
 */
#include "crossparam/common/feature_point_check.h"

#include <numeric>
#include <unordered_map>

#include "crossparam/common/exchanged_feature_points.h"
#include "mesh/mesh_patch.h"

namespace {

std::string Number(int slot) { return std::to_string(slot + 1); }

// Union-find over small integer sets.
int Root(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Per face of the mesh (by pointer) its connected piece, and per piece its border edges.
struct Pieces {
    std::unordered_map<const KMeshFace*, int> pieceOf;
    std::vector<int> borderEdges;
};

// Pieces are numbered 0, 1, ... in the order their first face appears in the face list. An edge
// with a face on one side only is a border edge of that face's piece, and an edge with no face
// counts nowhere.
Pieces FindPieces(const KMeshPatch& mesh) {
    std::vector<const KMeshFace*> faces;
    std::unordered_map<const KMeshFace*, int> index;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        index[f] = static_cast<int>(faces.size());
        faces.push_back(f);
    }
    std::vector<int> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList))
        if (e->m_pLeftFace && e->m_pRightFace) {
            const int a = Root(parent, index[e->m_pLeftFace]), b = Root(parent, index[e->m_pRightFace]);
            if (a != b) parent[a] = b;
        }
    Pieces p;
    std::unordered_map<int, int> number;
    for (size_t i = 0; i < faces.size(); ++i) {
        const int r = Root(parent, static_cast<int>(i));
        auto it = number.emplace(r, static_cast<int>(number.size())).first;
        p.pieceOf[faces[i]] = it->second;
    }
    p.borderEdges.assign(number.size(), 0);
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList)) {
        const KMeshFace* f = e->m_pLeftFace ? e->m_pLeftFace : e->m_pRightFace;
        if (f && !(e->m_pLeftFace && e->m_pRightFace)) ++p.borderEdges[p.pieceOf[f]];
    }
    return p;
}

// The faces around a node form one fan (joined through the edges at the node); a node where two
// fans touch is a pinch the methods cannot walk around.
int FanCount(const KMeshNode* n) {
    std::vector<const KMeshFace*> faces;
    for (KMeshFace* f : Items<KMeshFace>(n->m_faceList)) faces.push_back(f);
    std::vector<int> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto at = [&](const KMeshFace* f) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i] == f) return static_cast<int>(i);
        return -1;
    };
    for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList)) {
        const int a = at(e->m_pLeftFace), b = at(e->m_pRightFace);
        if (a >= 0 && b >= 0) parent[Root(parent, a)] = Root(parent, b);
    }
    int fans = 0;
    for (size_t i = 0; i < faces.size(); ++i)
        fans += Root(parent, static_cast<int>(i)) == static_cast<int>(i) ? 1 : 0;
    return fans;
}

}  // namespace

std::vector<FeaturePointFinding> CheckFeaturePointSlots(const KMeshPatch& model1, const KMeshPatch& model2,
                                                        const int indices[2][kFeatureSlotNum]) {
    std::vector<FeaturePointFinding> findings;
    // Every finding starts with suspect false; only the exchanged-pair findings below turn it on.
    auto add = [&](bool blocking, std::vector<int> slots, std::string text) {
        findings.push_back({blocking, false, std::move(slots), std::move(text)});
    };
    const KMeshPatch* meshes[2] = {&model1, &model2};
    std::vector<KMeshNode*> nodes[2];
    for (int m = 0; m < 2; ++m)
        for (KMeshNode* n : Items<KMeshNode>(meshes[m]->m_nodeList)) nodes[m].push_back(n);
    // v counts from 1 over the node list in list order. Any value outside 1..size, including -1,
    // gives null.
    auto node = [&](int m, int k) -> KMeshNode* {
        const int v = indices[m][k];
        return v >= 1 && v <= static_cast<int>(nodes[m].size()) ? nodes[m][v - 1] : nullptr;
    };

    for (int k = 0; k < kFeatureSlotNum; ++k) {
        const bool set[2] = {indices[0][k] != -1, indices[1][k] != -1};
        if (set[0] != set[1])
            add(true, {k},
                "Feature point " + Number(k) + " is set on model " + (set[0] ? "1" : "2") + " only.");
        for (int m = 0; m < 2; ++m)
            if (set[m] && !node(m, k))
                add(true, {k},
                    "Feature point " + Number(k) + " of model " + std::to_string(m + 1) +
                        " names no vertex of the model.");
    }
    // Each pair is reported on its own, so three slots on one node give three findings: (i,j),
    // (i,k) and (j,k).
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j)
                if (node(m, i) && node(m, i) == node(m, j))
                    add(true, {i, j},
                        "Feature points " + Number(i) + " and " + Number(j) + " of model " +
                            std::to_string(m + 1) + " are on the same vertex " +
                            std::to_string(indices[m][i]) + ".");

    // A gap is harmless to the methods, but often a sign of a line left out of one file, which
    // shifts every later slot.
    int last = -1;
    // last is the highest slot set on either model, and empty slots after it are not gaps. For
    // example, slots 0, 1 and 3 set give last 3 and gaps {2}, reported as "Slot 3 is empty...".
    for (int k = 0; k < kFeatureSlotNum; ++k)
        if (indices[0][k] != -1 || indices[1][k] != -1) last = k;
    std::vector<int> gaps;
    for (int k = 0; k < last; ++k)
        if (indices[0][k] == -1 && indices[1][k] == -1) gaps.push_back(k);
    if (!gaps.empty()) {
        std::string list;
        for (size_t i = 0; i < gaps.size(); ++i)
            list += (i ? (i + 1 == gaps.size() ? " and " : ", ") : "") + Number(gaps[i]);
        add(false, gaps,
            std::string(gaps.size() > 1 ? "Slots " : "Slot ") + list + (gaps.size() > 1 ? " are" : " is") +
                " empty on both models between set ones: check that no line was left out of a file.");
    }

    for (int m = 0; m < 2; ++m) {
        const Pieces pieces = FindPieces(*meshes[m]);
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            const KMeshNode* n = node(m, k);
            if (!n) continue;
            const std::string who = "Feature point " + Number(k) + " of model " + std::to_string(m + 1);
            if (n->m_faceList.IsEmpty()) {
                add(true, {k}, who + " is on a vertex without faces.");
                continue;
            }
            // The border count belongs to the node's whole connected piece, reached through its
            // first face. A point far from any hole on an open piece is therefore still reported.
            // A face missing from the map counts as 0 border edges.
            const auto piece = pieces.pieceOf.find(static_cast<KMeshFace*>(n->m_faceList.GetHead()));
            const int border = piece == pieces.pieceOf.end() ? 0 : pieces.borderEdges[piece->second];
            // The fan test runs only on closed pieces, so a slot gets at most one of these two
            // findings.
            if (border > 0)
                add(true, {k},
                    who + " is on an open part of the model (" + std::to_string(border) + " border edges).");
            else if (FanCount(n) > 1)
                add(true, {k}, who + " is on a non-manifold vertex where separate sheets of faces meet.");
        }
    }
    // Only worth saying when the tables are otherwise usable.
    for (const FeaturePointFinding& f : findings)
        if (f.blocking) return findings;
    // Exchange findings do not block, but each one names both slots of its pair as suspects.
    for (const ExchangedFeaturePoints& pair : FindExchangedFeaturePoints(model1, model2, indices)) {
        add(false, {pair.a, pair.b}, DescribeExchangedFeaturePoints(pair));
        findings.back().suspect = true;
    }
    return findings;
}
