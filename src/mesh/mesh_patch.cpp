/*
 * Builds and tears down the mesh structure declared in mesh_patch.h, and supplies the per-element
 * geometry the rest of the program reads. BuildTopology turns 0-based corner index lists into
 * faces, linking each face at once through LinkFace, which reuses an existing edge found by
 * FindEdge or creates one. Faces then get planes and centres, nodes get normals, and MarkBoundary
 * flags open edges. ComputeNormal sums face m_plane values, so faces need ComputePlane before
 * their nodes' normals mean anything. ClearAll deletes faces, then edges (with their edge nodes),
 * then nodes (with their attached objects).
 */
#include "mesh/mesh_patch.h"

#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"

// ---- KIntList ---------------------------------------------------------------------------

void KIntList::AddTail(int v) {
    // The new node links back to the old tail; on an empty list it also becomes the head, so head
    // and tail are either both null or both set.
    auto* n = new KIntListNode{v, nullptr, tail};
    if (tail)
        tail->next = n;
    else
        head = n;
    tail = n;
    ++count;
}

void KIntList::AddHead(int v) {
    auto* n = new KIntListNode{v, head, nullptr};
    if (head)
        head->prev = n;
    else
        tail = n;
    head = n;
    ++count;
}

// Walks from the head only, so tail and count are reset after the loop rather than inside it.
void KIntList::Clear() {
    while (head) {
        KIntListNode* next = head->next;
        delete head;
        head = next;
    }
    tail = nullptr;
    count = 0;
}

// ---- KMeshNode ----------------------------------------------------------------------------

KMeshNode::KMeshNode() { m_nType = KIND_NODE; }

KMeshNode::~KMeshNode() { m_intList.Clear(); }

void KMeshNode::ComputeNormal() {
    double n[3] = {0, 0, 0};
    // Each face adds its plane coefficients as they stand; a face whose plane was never computed
    // adds zeros.
    for (KMeshFace* f : Items<KMeshFace>(m_faceList))
        for (int i = 0; i < 3; ++i) n[i] += f->m_plane[i];
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A NaN or infinite sum also falls to the zero vector.
    if (len > 0.0 && std::isfinite(len)) {
        for (int i = 0; i < 3; ++i) m_normal[i] = n[i] / len;
    } else {
        m_normal[0] = m_normal[1] = m_normal[2] = 0.0;
    }
}

void KMeshNode::GetRingNodes(ZolObList& list) const {
    // The walk starts on an edge not flagged boundary, so it begins between two faces.
    KMeshEdge* first = nullptr;
    for (KMeshEdge* e : Items<KMeshEdge>(m_edgeList))
        if (!e->m_bBoundary) {
            first = e;
            break;
        }
    if (!first) return;
    // Remember where our additions start: only they are dropped when the walk fails.
    ZolPosition before = list.GetTailPosition();
    auto dropAdded = [&]() {
        while (list.GetTailPosition() != before) list.RemoveTail();
    };
    list.AddTail(first->GetOtherNode(this));
    KMeshEdge* e = first;
    // A closed ring has at most as many steps as the node has edges.
    for (int guard = m_edgeList.GetCount() + 1; guard > 0; --guard) {
        // Taking the left face when this node is the edge's start, and the right face otherwise,
        // keeps the walk turning the same way around the node.
        KMeshFace* f = (e->m_pStartNode == this) ? e->m_pLeftFace : e->m_pRightFace;
        if (!f) {
            dropAdded();
            return;
        }
        KMeshEdge* next = nullptr;
        for (int k = 0; k < 3 && k < f->m_nEdgeNum; ++k) {
            KMeshEdge* c = f->m_edges[k];
            // In a triangle exactly two edges touch this node; skipping e leaves the one that
            // leads to the next face of the fan.
            if (c && c != e && c->HasNode(this)) {
                next = c;
                break;
            }
        }
        if (!next) {  // not a triangle fan around this node: the ring is undefined
            dropAdded();
            return;
        }
        // Example: an interior node with 6 edges adds the first neighbour, then 5 more, and stops
        // when the sixth step returns to first.
        if (next == first) return;
        list.AddTail(next->GetOtherNode(this));
        e = next;
    }
    dropAdded();  // the walk did not close: inconsistent orientation
}

int KMeshNode::PopFrontInt() {
    KIntListNode* h = m_intList.head;
    if (!h) return -1;
    int v = h->value;
    m_intList.head = h->next;
    if (m_intList.head)
        m_intList.head->prev = nullptr;
    else
        m_intList.tail = nullptr;
    --m_intList.count;
    delete h;
    return v;
}

// Only the first matching value is removed; later duplicates stay.
void KMeshNode::RemoveInt(int value) {
    for (KIntListNode* n = m_intList.head; n; n = n->next) {
        if (n->value != value) continue;
        if (n->prev)
            n->prev->next = n->next;
        else
            m_intList.head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            m_intList.tail = n->prev;
        --m_intList.count;
        delete n;
        return;
    }
}

// ---- KMeshEdge ----------------------------------------------------------------------------

KMeshEdge::KMeshEdge() { m_nType = KIND_EDGE; }

KMeshEdge::~KMeshEdge() {
    while (ZolObject* o = m_edgeNodeList.RemoveHead()) delete static_cast<BRV_ATTRIB_EDGENODE*>(o);
}

double KMeshEdge::GetLength() {
    // A negative length marks the cache as empty; a zero-length edge caches 0 and is not measured
    // again.
    if (m_length < 0.0) {
        const double* a = m_pStartNode->m_coord;
        const double* b = m_pEndNode->m_coord;
        double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        m_length = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return m_length;
}

// ---- KMeshFace ----------------------------------------------------------------------------

KMeshFace::KMeshFace() { m_nType = KIND_FACE; }

KMeshFace::~KMeshFace() { delete[] m_cornerAngle; }

void KMeshFace::EnsureCornerArrays() {
    if (m_cornerAngle) return;
    // One zero-filled block of 24 doubles. m_cornerU and m_cornerV point into it, so the
    // destructor deletes only m_cornerAngle.
    m_cornerAngle = new double[3 * kMaxEdges]();
    m_cornerU = m_cornerAngle + kMaxEdges;
    m_cornerV = m_cornerAngle + 2 * kMaxEdges;
}

KMeshNode* KMeshFace::GetNode(int k) const {
    if (k < 1 || k > m_nEdgeNum) return nullptr;
    KMeshEdge* e = m_edges[k - 1];
    if (!e) return nullptr;
    // Corner k is where edge k starts in the face's own direction. Example: a triangle built from
    // a, b, c has edge 1 joining a and b, so GetNode(1) is a whatever way that edge is stored.
    return m_edgeForward[k - 1] ? e->m_pStartNode : e->m_pEndNode;
}

bool KMeshFace::HasNode(const KMeshNode* node) const {
    for (int k = 1; k <= m_nEdgeNum; ++k)
        if (GetNode(k) == node) return true;
    return false;
}

void KMeshFace::ComputePlane() {
    for (double& v : m_plane) v = 0.0;
    const int n = m_nEdgeNum;
    if (n < 1) return;
    const double* P[kMaxEdges];
    for (int k = 0; k < n; ++k) {
        KMeshNode* node = GetNode(k + 1);
        // A missing corner leaves the plane all zeros.
        if (!node) return;
        P[k] = node->m_coord;
    }
    // Averages the planes through each corner and its two neighbours, so a face with n corners
    // sums n planes and divides by n.
    for (int k = 0; k < n; ++k) {
        const double* p0 = P[(k + n - 1) % n];
        const double* p1 = P[k];
        const double* p2 = P[(k + 1) % n];
        double xs[3] = {p0[0], p1[0], p2[0]}, ys[3] = {p0[1], p1[1], p2[1]},
               zs[3] = {p0[2], p1[2], p2[2]};
        double a, b, c, d;
        PlaneFromThreePoints(xs, ys, zs, a, b, c, d);
        m_plane[0] += a;
        m_plane[1] += b;
        m_plane[2] += c;
        m_plane[3] += d;
    }
    for (double& v : m_plane) v /= n;
}

void KMeshFace::ComputeCenter() {
    m_center[0] = m_center[1] = m_center[2] = 0.0;
    if (m_nEdgeNum < 1) return;
    int used = 0;
    for (int k = 1; k <= m_nEdgeNum; ++k) {
        KMeshNode* node = GetNode(k);
        if (!node) continue;
        for (int i = 0; i < 3; ++i) m_center[i] += node->m_coord[i];
        ++used;
    }
    if (used > 0)
        for (double& c : m_center) c /= used;
}

// Sums the triangles fanned from the centre. Example: a unit square has centre (0.5, 0.5) and four
// triangles of 0.25 each, giving an area of 1.
double KMeshFace::ComputeArea() {
    ComputeCenter();
    double area = 0.0;
    const int n = m_nEdgeNum;
    for (int k = 0; k < n; ++k) {
        KMeshNode* a = GetNode(k + 1);
        KMeshNode* b = GetNode((k + 1) % n + 1);
        if (!a || !b) continue;
        double u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = a->m_coord[i] - m_center[i];
            v[i] = b->m_coord[i] - m_center[i];
        }
        double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2],
               cz = u[0] * v[1] - u[1] * v[0];
        area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    m_area = area;
    return area;
}

// ---- KMeshPatch ---------------------------------------------------------------------------

KMeshPatch::~KMeshPatch() {
    ClearAll();
    delete[] m_seedCoords;
    m_seedCoords = nullptr;
}

KMeshNode* KMeshPatch::GetNodeByIndex(int i) const {
    if (i < 1 || i > m_nodeList.GetCount()) return nullptr;
    ZolPosition pos = m_nodeList.GetHeadPosition();
    // Counts list positions, not m_nIndex values; the cost grows with i.
    for (int k = 1; k < i; ++k) pos = pos->next;
    return static_cast<KMeshNode*>(pos->data);
}

KMeshNode* KMeshPatch::AddNode(double x, double y, double z) {
    auto* n = new KMeshNode;
    n->m_pPatch = this;
    n->SetPosition(x, y, z);
    // The index equals the list position only while nodes are only ever appended.
    n->m_nIndex = m_nodeList.GetCount() + 1;
    m_nodeList.AddTail(n);
    return n;
}

KMeshEdge* FindEdge(const KMeshNode* a, const KMeshNode* b) {
    KMeshEdge* found = nullptr;
    // Only a's edges are scanned, so an edge is found from either end.
    for (KMeshEdge* e : Items<KMeshEdge>(a->m_edgeList))
        if ((e->m_pStartNode == a && e->m_pEndNode == b) || (e->m_pStartNode == b && e->m_pEndNode == a))
            found = e;
    return found;
}

bool KMeshPatch::LinkFace(KMeshFace* face, const EdgePlacer& placeEdge) {
    const int n = face->m_tempNodeList.GetCount();
    if (n < 3 || n > KMeshFace::kMaxEdges) return false;
    KMeshNode* corners[KMeshFace::kMaxEdges];
    int k = 0;
    for (KMeshNode* c : Items<KMeshNode>(face->m_tempNodeList)) corners[k++] = c;
    face->m_nEdgeNum = n;
    // The face joins its corners' face lists before any edge is looked at.
    for (k = 0; k < n; ++k) corners[k]->m_faceList.AddTail(face);
    for (k = 0; k < n; ++k) {
        KMeshNode* a = corners[k];
        KMeshNode* b = corners[(k + 1) % n];
        KMeshEdge* e = FindEdge(a, b);
        if (e) {
            // An existing edge running a to b takes this face on its left; one stored b to a takes
            // it on its right and is marked as reversed for this face.
            if (e->m_pStartNode == a) {
                face->m_edgeForward[k] = 1;
                e->m_pLeftFace = face;
            } else {
                face->m_edgeForward[k] = 0;
                e->m_pRightFace = face;
            }
        } else {
            // A new edge is stored in this face's direction, so the face is always its left face.
            e = new KMeshEdge;
            e->m_pStartNode = a;
            e->m_pEndNode = b;
            e->m_pPatch = this;
            if (placeEdge) {
                placeEdge(e);
            } else {
                e->m_nIndex = m_edgeList.GetCount() + 1;
                m_edgeList.AddTail(e);
            }
            e->m_pLeftFace = face;
            face->m_edgeForward[k] = 1;
            a->m_edgeList.AddTail(e);
            b->m_edgeList.AddTail(e);
        }
        face->m_edges[k] = e;
    }
    // From here on the corners are reached only through the edges and GetNode.
    face->m_tempNodeList.RemoveAll();
    return true;
}

void KMeshPatch::BuildTopology(const int* corners, const int* cornerCounts, int polygonCount, bool shading) {
    // Index table once, so corners are found in constant time.
    std::vector<KMeshNode*> nodes;
    nodes.reserve(m_nodeList.GetCount());
    // Corner indices are 0-based positions into this table.
    for (KMeshNode* n : Items<KMeshNode>(m_nodeList)) nodes.push_back(n);
    const int nodeCount = static_cast<int>(nodes.size());

    // Each face is linked as soon as it is made: the edges come out in the same order as when
    // all faces are made first (a face's links depend only on earlier faces), and the corner
    // lists never pile up.
    ZolPosition before = m_faceList.GetTailPosition();
    const int* c = corners;
    for (int p = 0; p < polygonCount; ++p) {
        KeepProgressAlive();
        const int cnt = cornerCounts[p];
        // Invalid polygons make no face but their corners are still skipped. Example: counts {3,
        // 2, 3} advance c by 3, then 2, reaching the third polygon's corners.
        bool valid = cnt >= 3 && cnt <= KMeshFace::kMaxEdges;
        for (int k = 0; valid && k < cnt; ++k) valid = c[k] >= 0 && c[k] < nodeCount;
        if (valid) {
            auto* f = new KMeshFace;
            f->m_pPatch = this;
            f->m_nIndex = m_faceList.GetCount() + 1;
            m_faceList.AddTail(f);
            for (int k = 0; k < cnt; ++k) f->m_tempNodeList.AddTail(nodes[c[k]]);
            LinkFace(f);
        }
        c += cnt > 0 ? cnt : 0;
    }
    if (shading) {
        for (ZolPosition pos = before ? before->next : m_faceList.GetHeadPosition(); pos; pos = pos->next) {
            KeepProgressAlive();
            auto* f = static_cast<KMeshFace*>(pos->data);
            f->ComputePlane();
            f->ComputeCenter();
        }
        // Normals are recomputed for every node, old ones included, after the new planes exist.
        for (KMeshNode* n : nodes) {
            KeepProgressAlive();
            n->ComputeNormal();
        }
    }
    // Runs over the whole edge list, even when shading is off.
    MarkBoundary();
}

void KMeshPatch::MarkBoundary() {
    for (KMeshEdge* e : Items<KMeshEdge>(m_edgeList)) {
        // An edge missing a face on either side is boundary, and so are both its ends; flags
        // already set are never cleared.
        if (!e->m_pLeftFace || !e->m_pRightFace) {
            e->m_bBoundary = 1;
            e->m_pStartNode->m_bBoundary = 1;
            e->m_pEndNode->m_bBoundary = 1;
        }
    }
}

int KMeshPatch::CountBoundaryEdges() const {
    int n = 0;
    for (KMeshEdge* e : Items<KMeshEdge>(m_edgeList)) n += e->m_bBoundary ? 1 : 0;
    return n;
}

void KMeshPatch::ClearAll() {
    m_pCornerAttributes.reset();
    while (ZolObject* o = m_faceList.RemoveHead()) delete static_cast<KMeshFace*>(o);
    while (ZolObject* o = m_edgeList.RemoveHead()) delete static_cast<KMeshEdge*>(o);
    while (ZolObject* o = m_nodeList.RemoveHead()) {
        auto* n = static_cast<KMeshNode*>(o);
        // The attach list and every object in it belong to the node and are freed with it.
        if (n->m_pAttachList) {
            while (ZolObject* a = n->m_pAttachList->RemoveHead())
                delete static_cast<KAttachedObject*>(a);
            delete n->m_pAttachList;
            n->m_pAttachList = nullptr;
        }
        delete n;
    }
}
