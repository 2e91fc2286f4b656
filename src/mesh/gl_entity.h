#pragma once
// Base of everything the 3-D views show. The views walk the document's entity list and
// call the drawing operation of every visible entity for each display mode that is on.

class GLEntity {
public:
    GLEntity() = default;
    virtual ~GLEntity() = default;
    GLEntity(const GLEntity&) = delete;
    GLEntity& operator=(const GLEntity&) = delete;

    int m_bVisible = 1;
    int m_nPickKind = 0;  // 0 for bodies and polylines, 100 for interactive entities

    virtual void drawShade() {}
    virtual void drawProfile() {}
    virtual void drawMeshFill() {}
    virtual void drawMesh() {}
    virtual void drawHighlight() {}
    virtual void drawReserved() {}
    virtual void drawNode() {}
    virtual void drawNormal(double& /*length*/) {}
    virtual void drawBaseDomain() {}
    virtual void drawEdgeNodes() {}
    virtual float GetRange() { return 0.0f; }
};
