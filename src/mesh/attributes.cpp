#include "mesh/attributes.h"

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
