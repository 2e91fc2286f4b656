#pragma once
// State of one 3-D view that the frame and the methods work with: display-list validity, the
// base-domain switch, the feature point markers, the entities it shows and its mouse tool.
// Drawing is done by the desktop program from this state; here a redraw is a request to the host.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/feature_points.h"
#include "mesh/body.h"

class Host;
class ViewSurface;

struct MouseEvent {
    double x = 0, y = 0;  // window pixels from the left and from the top
    int flags = 0;        // button and modifier bits: exactly 1 left alone, exactly 2 right alone
    int key = 0;          // virtual key code, key events only
};

// Virtual key codes the mouse tools react to.
enum ToolKey { KEY_ESCAPE = 27, KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39, KEY_DOWN = 40, KEY_DELETE = 46 };

// Base of the mouse tools; event types: 0 pressed, 1 released, 2 moved, 3 key.
class MouseTool {
public:
    virtual ~MouseTool() = default;
    virtual int OnMouseEvent(int /*type*/, const MouseEvent& /*event*/) { return 0; }
    virtual int OnConfirm() { return 0; }
    virtual void Draw() {}
};

class CZolcoreView : public KModelView {
public:
    // view: 0 for the view of model 1, 1 for model 2.
    CZolcoreView(Host& host, int view) : m_host(host), m_nView(view) {}
    // The tool goes before the members it may still touch as it dies (the display list).
    ~CZolcoreView() override { m_pMouseTool.reset(); }

    enum DisplayList { LIST_SHADE, LIST_NODE, LIST_NORMAL, LIST_EDGENODE, LIST_COUNT };

    int m_bShowBaseDomain = 0;
    FeaturePointTable* m_pFeaturePoints = nullptr;  // table of the model shown; set by the frame
    unsigned char m_listValid[LIST_COUNT] = {0, 0, 0, 0};
    std::unique_ptr<MouseTool> m_pMouseTool;
    std::vector<GLEntity*> m_displayList;  // not owned
    float m_range = 1.0f;                  // largest GetRange of the entities shown
    float m_zoom = 0.5f;
    double m_markerPos[kFeatureSlotNum][3] = {};
    int m_markerUsed[kFeatureSlotNum] = {};
    // Markers drawn red: feature points the last run points at (until the next run or Clear).
    unsigned char m_markerSuspect[kFeatureSlotNum] = {};
    // A colour scale over the scene's lower left corner (blue at lowest to red at highest, as
    // ColorMap), with an entry for folded faces; not drawn while title is empty.
    struct ColorLegend {
        std::string title;
        double lowest = 0.0, highest = 1.0;
        float folded[3] = {1.0f, 0.0f, 1.0f};
    } m_legend;
    double m_pointSize = 1.0;  // marker size factor

    // Camera and display switches; the drawing that reads them is in view/zolcore_renderer.
    float m_pixelsPerUnit = 1.0f;  // derived by SetProjection
    unsigned char m_bLight = 1;
    int m_width = 1, m_height = 1;
    float m_xRotation = 0.0f, m_yRotation = 0.0f;  // degrees: about x, then about y
    float m_translation[3] = {0.0f, 0.0f, 0.0f};
    float m_bandColor[3] = {0.0f, 1.0f, 0.0f};
    int m_bandWidth = 1;
    float m_bgColor[3] = {1.0f, 1.0f, 1.0f};
    int m_bShowAxis = 1;
    int m_bShading = 1;
    int m_bMesh = 0;
    int m_bProfile = 0;
    int m_bNode = 0;
    int m_bNormal = 0;
    int m_bEdgeNode = 0;
    int m_bFeaturePoints = 1;
    int m_bFeatureIndex = 0;
    // Saved after every draw; projection and unprojection use them.
    double m_modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int m_viewport[4] = {0, 0, 1, 1};
    // First of the four display list names in this view's context; 0 while there is none.
    unsigned m_listBase = 0;
    ViewSurface* m_pSurface = nullptr;  // the window's context, for picking; null without a window
    // Rubber-band polylines (x, y pairs in window pixels) shown over the scene until the next
    // Refresh.
    std::vector<std::vector<double>> m_rubberBands;

    // Told the slot after a mouse tool put a feature point into this view's table.
    std::function<void(int slot)> m_onFeaturePointPlaced;
    // Told when the user asks to leave the current tool (Escape).
    std::function<void()> m_onLeaveTool;

    Host& GetHost() const { return m_host; }
    int GetViewIndex() const { return m_nView; }

    // Hands one input event to the mouse tool (types as MouseTool::OnMouseEvent). Escape, or a
    // tool answering 2, asks to leave the tool; without a listener the view goes back to orbit
    // and pan by itself.
    int DispatchMouseEvent(int type, const MouseEvent& event);
    // Orbit and pan, unless it is the tool already.
    void UseOrbitAndPan();

    // Camera operations (view/zolcore_view_camera.cpp).
    void SetSize(int width, int height);
    void ZoomAll();                // fit the range, zoom 1, no pan; redraws
    void SetViewDirection(int k);  // 1 Left 2 Right 3 Back 4 Top 5 Bottom 6 Isometric 7 Back Iso, else Front
    void SetZoom(float zoom);      // never below 0.00001
    // Removes entity from the display list (the caller owns it), refits the range and zoom and
    // marks the cached lists stale.
    void DelDisplayObj(GLEntity* entity);
    void ScreenToWorld(double x, double y, double& X, double& Y, double& Z) const;
    void WorldToScreen(double X, double Y, double Z, double& x, double& y) const;
    void ViewDirection(double& a, double& b, double& c) const;
    // Toggles the polyline of n window points: drawing the same one twice erases it.
    void DrawRubberBand(const double* xy, int n);
    // The pickable entity under the window point, or null (also without a window).
    GLEntity* PickEntity(double x, double y);

    void InvalidateDisplayLists() override;
    void Refresh() override;  // immediate redraw through the host

    // Appends entity and widens the range (and zoom with it) when the entity is larger.
    void AddDisplayObj(GLEntity* entity);
    void SetMouseTool(std::unique_ptr<MouseTool> tool) { m_pMouseTool = std::move(tool); }
    void RemoveMouseTool() { m_pMouseTool.reset(); }

    // slot 0..69: marks that marker used at (x, y, z) without redraw. slot -1: takes the first
    // free marker, returns its number in slot and redraws; slot stays -1 when all are used.
    void SetFeatureMarker(double x, double y, double z, int& slot);
    // slot >= 0: unmarks it and redraws. slot -1: unmarks the first used marker within 1 of
    // (x, y, z) in every coordinate and returns its number in slot (-1 when none); redraws.
    void RemoveFeatureMarker(int& slot, double x = 0, double y = 0, double z = 0);
    void ClearFeatureMarkers();

private:
    Host& m_host;
    int m_nView;
};
