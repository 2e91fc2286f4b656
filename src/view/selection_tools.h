#pragma once
// Mouse tools that place feature points (Select > Node, Select > Face Node), pick clusters
// (Select > Cluster) and sketch a polygon (Cross-Parameterization > Blending), the interactive
// entities that make vertices pickable, and the ray-triangle intersection of the face-point tool.

#include <memory>
#include <vector>

#include "app/zolcore_view.h"
#include "mesh/gl_entity.h"

class KMeshNode;
class KMeshPatch;

// Ray P + t D against triangle (V1, V2, V3). On a hit, t is the ray parameter (any sign) and u, v
// the weights of V2 and V3 (V1 gets 1 - u - v). Edges count as inside within about 1e-8.
bool IntersectRayTriangle(const double P[3], const double D[3], const double V1[3], const double V2[3],
                          const double V3[3], double& t, double& u, double& v);

// One pickable white point standing for a mesh node.
class InterativeNode : public GLEntity {
public:
    InterativeNode(int indexInTool, KMeshNode* node);
    void drawShade() override;
    int m_nIndexInTool;
    KMeshNode* m_pNode;  // not owned
};

// Select > Node: a left click on a vertex puts it into the lowest free slot of the view's table.
// Vertices are pickable only while the view's Shading is on (the pick draw uses drawShade).
class SelectNodeTool : public MouseTool {
public:
    SelectNodeTool(CZolcoreView* view, KMeshPatch* patch);
    ~SelectNodeTool() override;
    int OnMouseEvent(int type, const MouseEvent& event) override;
    int OnConfirm() override { return 0; }
    // The click's action on a picked node (public for tests that cannot pick without a window).
    void SelectNode(KMeshNode* node);

    CZolcoreView* m_pView;
    KMeshPatch* m_pPatch;
    std::vector<std::unique_ptr<InterativeNode>> m_items;
    GLEntity* m_pPicked = nullptr;
};

// Select > Cluster. The mesh keeps no cluster list, so the tool has no entities: it shows and
// picks nothing, and only Escape (returns 2) means anything.
class SelectClusterTool : public MouseTool {
public:
    SelectClusterTool(CZolcoreView* view, KMeshPatch* patch);
    ~SelectClusterTool() override;
    int OnMouseEvent(int type, const MouseEvent& event) override;
    int OnConfirm() override { return m_pPicked ? 1 : 0; }

    CZolcoreView* m_pView;
    KMeshPatch* m_pPatch;
    GLEntity* m_pPicked = nullptr;
};

// Select > Face Node: a left click places a feature point where the view ray meets the surface,
// snapped to a vertex or an edge when a weight is below 0.005.
class BRV_AddSubdivisionCurveTool : public MouseTool {
public:
    BRV_AddSubdivisionCurveTool(CZolcoreView* view, KMeshPatch* patch) : m_pView(view), m_pPatch(patch) {}
    int OnMouseEvent(int type, const MouseEvent& event) override;
    int OnConfirm() override { return 1; }
    // Places a point for the click at window point (x, y); false when it missed the mesh or no
    // slot was free.
    bool PlaceAt(double x, double y);

    CZolcoreView* m_pView;
    KMeshPatch* m_pPatch;
};

// Cross-Parameterization > Blending: a polygon sketched with left clicks, a rubber band following
// the mouse, Delete removing the last vertex, a right click confirming (which changes nothing).
class BRV_SpecifyHideTool : public MouseTool {
public:
    BRV_SpecifyHideTool(CZolcoreView* view, KMeshPatch* patch) : m_pView(view), m_pPatch(patch) {}
    int OnMouseEvent(int type, const MouseEvent& event) override;
    int OnConfirm() override { return 1; }

    CZolcoreView* m_pView;
    KMeshPatch* m_pPatch;
    std::vector<double> m_points[3];  // x, y, z (always 0) of the polygon vertices, window pixels
    double m_prevX = 0, m_prevY = 0, m_curX = 0, m_curY = 0;

private:
    void DrawPolyline();
    void DrawSegment();
};
