/*
 * Computes the positions of points attached to mesh edges or faces and draws them with
 * immediate-mode OpenGL. The base GetPosition picks the edge or face variant by m_bOnFace, which
 * each constructor sets together with m_nType, so the dispatch needs no virtual call.
 * BRV_ATTRIB_EDGE measures and draws its ordered point list through that base call.
 */
#include "mesh/attributes.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "mesh/mesh_patch.h"

namespace {
void ReportUnattached() { std::printf("ERROR: no edge is attached yet!\n"); }
}  // namespace

BRV_ATTRIB_EDGENODE::BRV_ATTRIB_EDGENODE() {
    m_nType = KIND_EDGENODE;
    m_bOnFace = 0;
}

BRV_ATTRIB_FACENODE::BRV_ATTRIB_FACENODE() {
    m_nType = KIND_FACENODE;
    m_bOnFace = 1;
}

void BRV_ATTRIB_NODE::GetPosition(double& x, double& y, double& z) const {
    if (m_bOnFace)
        static_cast<const BRV_ATTRIB_FACENODE*>(this)->GetPosition(x, y, z);
    else
        static_cast<const BRV_ATTRIB_EDGENODE*>(this)->GetPosition(x, y, z);
}

// Interpolates linearly from the start node to the end node. With start (0,0,0), end (2,4,0) and
// m_t 0.25 the point is (0.5,1,0).
void BRV_ATTRIB_EDGENODE::GetPosition(double& x, double& y, double& z) const {
    if (!m_pEdge || !m_pEdge->m_pStartNode || !m_pEdge->m_pEndNode) {
        ReportUnattached();
        return;
    }
    const double* s = m_pEdge->m_pStartNode->m_coord;
    const double* e = m_pEdge->m_pEndNode->m_coord;
    x = s[0] + m_t * (e[0] - s[0]);
    y = s[1] + m_t * (e[1] - s[1]);
    z = s[2] + m_t * (e[2] - s[2]);
}

// Sums the face's first three nodes weighted by m_bary, without normalising the weights. For
// example, bary (0.5,0.25,0.25) on corners (0,0,0), (4,0,0) and (0,4,0) gives (1,1,0).
void BRV_ATTRIB_FACENODE::GetPosition(double& x, double& y, double& z) const {
    KMeshNode* c[3] = {nullptr, nullptr, nullptr};
    if (m_pFace)
        for (int k = 0; k < 3; ++k) c[k] = m_pFace->GetNode(k + 1);
    if (!c[0] || !c[1] || !c[2]) {
        ReportUnattached();
        return;
    }
    double p[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) p[i] += m_bary[k] * c[k]->m_coord[i];
    x = p[0];
    y = p[1];
    z = p[2];
}

// Adds up the straight distances between consecutive points, so a list with fewer than two points
// gives 0.
double BRV_ATTRIB_EDGE::GetLength() const {
    double len = 0.0;
    const BRV_ATTRIB_NODE* prev = nullptr;
    double px = 0, py = 0, pz = 0;
    for (ZolObject* o : m_nodeList) {
        auto* n = static_cast<const BRV_ATTRIB_NODE*>(o);
        double x = 0, y = 0, z = 0;
        n->GetPosition(x, y, z);
        if (prev) len += std::sqrt((x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz));
        prev = n;
        px = x;
        py = y;
        pz = z;
    }
    return len;
}

namespace {
// Draws an axis-aligned cube with edge 2h, centred at c, as six quads.
void DrawCube(const double c[3], double h) {
    // Corners at c +- h on each axis; each quad carries its own outward normal.
    static const int kFaces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
    };
    static const double kNormals[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                          {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3dv(kNormals[f]);
        for (const auto& v : kFaces[f]) glVertex3d(c[0] + v[0] * h, c[1] + v[1] * h, c[2] + v[2] * h);
    }
    glEnd();
}
}  // namespace

// The colour is set once for all points, and DrawCube emits its own glBegin/glEnd for each point.
void BRV_ATTRIB_EDGE::drawShade() {
    glColor3d(1, 1, 0);
    for (ZolObject* o : m_nodeList) {
        double p[3] = {0, 0, 0};
        static_cast<const BRV_ATTRIB_NODE*>(o)->GetPosition(p[0], p[1], p[2]);
        DrawCube(p, 0.2);
    }
}

void BRV_ATTRIB_EDGE::drawProfile() {
    if (m_nodeList.GetCount() < 2) return;
    glColor3d(0, 0, 0.8);
    glLineWidth(1.0f);
    glBegin(GL_LINE_STRIP);
    for (ZolObject* o : m_nodeList) {
        double p[3] = {0, 0, 0};
        static_cast<const BRV_ATTRIB_NODE*>(o)->GetPosition(p[0], p[1], p[2]);
        glVertex3dv(p);
    }
    glEnd();
}
