#pragma once
// Connectivity checker for tests: call it after every mesh change.
//   EXPECT_TRUE(ValidateMesh(patch));                 closed triangle mesh expected
//   EXPECT_TRUE(ValidateMesh(patch, /*closed=*/false)); open boundaries allowed
// Checks: m_nIndex equals the list position and m_pPatch the patch for nodes, edges and faces;
// every face has 3..8 linked edges whose corners chain (corner k+1 of one edge is the first
// corner of the next) with the direction flags, and is the left face of its forward edges and the
// right face of the others; every edge has distinct ends, is referred to by exactly the faces that
// name it as left/right, has both faces when closed, and joins a pair of nodes no other edge joins;
// node edge and face lists hold exactly the incident edges and faces, once each; edge nodes on an
// edge point back at it, with m_t inside [0, 1] and increasing.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"

inline int EulerCharacteristic(const KMeshPatch& p) {
    return p.GetNodeCount() - p.GetEdgeCount() + p.GetFaceCount();
}

inline ::testing::AssertionResult ValidateMesh(const KMeshPatch& patch, bool closed = true) {
    std::ostringstream err;
    int problems = 0;
    auto fail = [&]() -> std::ostringstream& {
        ++problems;
        return err;
    };
    const int kMaxReports = 20;

    std::unordered_set<const KMeshNode*> nodes;
    std::unordered_set<const KMeshEdge*> edges;
    std::unordered_set<const KMeshFace*> faces;
    int k = 0;
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        ++k;
        if (n->m_nIndex != k) fail() << "node at position " << k << " has index " << n->m_nIndex << "\n";
        if (n->m_pPatch != &patch) fail() << "node " << k << " has another patch\n";
        if (!nodes.insert(n).second) fail() << "node " << k << " listed twice\n";
    }
    k = 0;
    for (KMeshEdge* e : Items<KMeshEdge>(patch.m_edgeList)) {
        ++k;
        if (e->m_nIndex != k) fail() << "edge at position " << k << " has index " << e->m_nIndex << "\n";
        if (e->m_pPatch != &patch) fail() << "edge " << k << " has another patch\n";
        if (!edges.insert(e).second) fail() << "edge " << k << " listed twice\n";
    }
    k = 0;
    for (KMeshFace* f : Items<KMeshFace>(patch.m_faceList)) {
        ++k;
        if (f->m_nIndex != k) fail() << "face at position " << k << " has index " << f->m_nIndex << "\n";
        if (f->m_pPatch != &patch) fail() << "face " << k << " has another patch\n";
        if (!faces.insert(f).second) fail() << "face " << k << " listed twice\n";
    }
    if (problems) return ::testing::AssertionFailure() << err.str();

    // Incidences seen from the faces and edges, compared with the node lists below.
    std::unordered_map<const KMeshNode*, std::vector<const void*>> facesAt, edgesAt;
    std::unordered_map<const KMeshEdge*, int> leftUses, rightUses;

    for (KMeshFace* f : Items<KMeshFace>(patch.m_faceList)) {
        const int n = f->m_nEdgeNum;
        if (n < 3 || n > KMeshFace::kMaxEdges) {
            fail() << "face " << f->m_nIndex << " has " << n << " edges\n";
            continue;
        }
        bool linked = true;
        for (int i = 0; i < n; ++i)
            if (!f->m_edges[i] || !edges.count(f->m_edges[i])) linked = false;
        if (!linked) {
            fail() << "face " << f->m_nIndex << " refers to an edge not in the patch\n";
            continue;
        }
        std::vector<const KMeshNode*> corners;
        for (int i = 0; i < n; ++i) {
            KMeshEdge* e = f->m_edges[i];
            KMeshEdge* next = f->m_edges[(i + 1) % n];
            const bool fwd = f->m_edgeForward[i] == 1;
            const bool nextFwd = f->m_edgeForward[(i + 1) % n] == 1;
            if (f->m_edgeForward[i] != 0 && f->m_edgeForward[i] != 1)
                fail() << "face " << f->m_nIndex << " has direction flag " << int(f->m_edgeForward[i]) << "\n";
            KMeshNode* to = fwd ? e->m_pEndNode : e->m_pStartNode;
            KMeshNode* nextFrom = nextFwd ? next->m_pStartNode : next->m_pEndNode;
            if (to != nextFrom) fail() << "face " << f->m_nIndex << ": corners do not chain at " << i << "\n";
            if (f->GetNode(i + 1) != (fwd ? e->m_pStartNode : e->m_pEndNode))
                fail() << "face " << f->m_nIndex << ": GetNode(" << i + 1 << ") disagrees with its edge\n";
            if (fwd) {
                ++leftUses[e];
                if (e->m_pLeftFace != f)
                    fail() << "face " << f->m_nIndex << " is not left of edge " << e->m_nIndex << "\n";
            } else {
                ++rightUses[e];
                if (e->m_pRightFace != f)
                    fail() << "face " << f->m_nIndex << " is not right of edge " << e->m_nIndex << "\n";
            }
            corners.push_back(f->GetNode(i + 1));
        }
        std::sort(corners.begin(), corners.end());
        if (std::unique(corners.begin(), corners.end()) != corners.end())
            fail() << "face " << f->m_nIndex << " repeats a corner\n";
        for (const KMeshNode* c : corners) {
            if (!nodes.count(c)) fail() << "face " << f->m_nIndex << " has a corner not in the patch\n";
            facesAt[c].push_back(f);
        }
        if (problems > kMaxReports) break;
    }

    std::set<std::pair<const KMeshNode*, const KMeshNode*>> pairs;
    for (KMeshEdge* e : Items<KMeshEdge>(patch.m_edgeList)) {
        const KMeshNode* a = e->m_pStartNode;
        const KMeshNode* b = e->m_pEndNode;
        if (!a || !b || a == b || !nodes.count(a) || !nodes.count(b)) {
            fail() << "edge " << e->m_nIndex << " has bad end nodes\n";
            continue;
        }
        if (!pairs.insert(std::minmax(a, b)).second)
            fail() << "edge " << e->m_nIndex << " duplicates another edge between nodes " << a->m_nIndex
                   << " and " << b->m_nIndex << "\n";
        edgesAt[a].push_back(e);
        edgesAt[b].push_back(e);
        const int l = leftUses.count(e) ? leftUses[e] : 0;
        const int r = rightUses.count(e) ? rightUses[e] : 0;
        if (l > 1 || r > 1) fail() << "edge " << e->m_nIndex << " is used by " << l << "+" << r << " faces\n";
        if (e->m_pLeftFace && (!faces.count(e->m_pLeftFace) || l != 1))
            fail() << "edge " << e->m_nIndex << " has a stale left face\n";
        if (e->m_pRightFace && (!faces.count(e->m_pRightFace) || r != 1))
            fail() << "edge " << e->m_nIndex << " has a stale right face\n";
        if (closed && (!e->m_pLeftFace || !e->m_pRightFace))
            fail() << "edge " << e->m_nIndex << " misses a face\n";
        double lastT = -1.0;
        for (ZolObject* o : e->m_edgeNodeList) {
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(o);
            if (en->m_nType != KIND_EDGENODE || en->m_pEdge != e)
                fail() << "edge " << e->m_nIndex << " holds an edge node of another edge\n";
            if (en->m_t < 0.0 || en->m_t > 1.0 || en->m_t < lastT)
                fail() << "edge " << e->m_nIndex << " holds edge nodes out of order\n";
            lastT = en->m_t;
        }
        if (problems > kMaxReports) break;
    }

    // Element pointers, not ZolObject pointers: the base sits behind the vtable pointer.
    auto sameItems = []<class T>(const ZolItems<T>& list, std::vector<const void*>& expected) {
        std::vector<const void*> got;
        for (T* o : list) got.push_back(o);
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        return got == expected;
    };
    for (KMeshNode* n : Items<KMeshNode>(patch.m_nodeList)) {
        if (!sameItems(Items<KMeshEdge>(n->m_edgeList), edgesAt[n]))
            fail() << "node " << n->m_nIndex << ": edge list does not match its edges\n";
        if (!sameItems(Items<KMeshFace>(n->m_faceList), facesAt[n]))
            fail() << "node " << n->m_nIndex << ": face list does not match its faces\n";
        if (problems > kMaxReports) break;
    }

    if (problems) return ::testing::AssertionFailure() << problems << " problem(s):\n" << err.str();
    return ::testing::AssertionSuccess();
}
