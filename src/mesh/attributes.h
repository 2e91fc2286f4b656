#pragma once
// Points that lie on a mesh edge (edge nodes) or inside a face (face nodes), and a drawable
// polyline through such points.

#include "kernel/zol_object_list.h"
#include "mesh/gl_entity.h"

class KMeshEdge;
class KMeshFace;

class BRV_ATTRIB_NODE : public ZolObject {
public:
    virtual ~BRV_ATTRIB_NODE() = default;

    int m_nVirtual = 0;
    unsigned char m_bOnFace = 0;

    // Interpolated position. A point that is not attached to an edge or face prints
    // "ERROR: no edge is attached yet!\n" and leaves x, y, z unchanged.
    void GetPosition(double& x, double& y, double& z) const;
};

class BRV_ATTRIB_EDGENODE : public BRV_ATTRIB_NODE {
public:
    BRV_ATTRIB_EDGENODE();

    unsigned char m_bIncluded = 0;
    double m_mark = 0.0;
    double m_dist = 0.0;
    ZolObList m_predList;
    double m_t = 0.0;
    KMeshEdge* m_pEdge = nullptr;

    void GetPosition(double& x, double& y, double& z) const;
};

class BRV_ATTRIB_FACENODE : public BRV_ATTRIB_NODE {
public:
    BRV_ATTRIB_FACENODE();

    double m_bary[3] = {0, 0, 0};
    KMeshFace* m_pFace = nullptr;

    void GetPosition(double& x, double& y, double& z) const;
};

class BRV_ATTRIB_EDGE : public GLEntity {
public:
    ZolObList m_nodeList;  // BRV_ATTRIB_NODE points in order; not owned

    double GetLength() const;

    void drawShade() override;    // a yellow cube of half-size 0.2 at every point
    void drawProfile() override;  // one dark blue line strip through the points (two or more)
};
