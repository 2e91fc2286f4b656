#pragma once
// The default mouse tool of a view: orbit and pan (mode 3), dynamic zoom (mode 2) and zoom
// window (mode 4). It always returns 0 from OnMouseEvent.

#include "app/zolcore_view.h"

class CameraTool : public MouseTool {
public:
    enum Mode { DYNAMIC_ZOOM = 2, ORBIT_PAN = 3, ZOOM_WINDOW = 4 };

    CameraTool(CZolcoreView* view, int mode) : m_pView(view), m_mode(mode) {}

    int OnMouseEvent(int type, const MouseEvent& event) override;

    CZolcoreView* m_pView;
    int m_mode;
    double m_anchorX = 0.0, m_anchorY = 0.0;
    double m_cornerX = 0.0, m_cornerY = 0.0;

private:
    void DrawBand();
};
