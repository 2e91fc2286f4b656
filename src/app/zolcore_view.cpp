#include "app/zolcore_view.h"

#include <cmath>

#include "app/host.h"
#include "view/camera_tool.h"

void CZolcoreView::InvalidateDisplayLists() {
    for (unsigned char& v : m_listValid) v = 0;
}

// A full redraw wipes the rubber bands, as redrawing over an exclusive-or band would.
void CZolcoreView::Refresh() {
    m_rubberBands.clear();
    m_host.RedrawViewNow(m_nView);
}

void CZolcoreView::AddDisplayObj(GLEntity* entity) {
    if (!entity) return;
    const float r = entity->GetRange();
    // An empty entity has no size: keep the range positive so the zoom stays usable.
    if (r > 0.0f && (r > m_range || m_displayList.empty())) {
        m_zoom = m_zoom * r / m_range;
        m_range = r;
    }
    m_displayList.push_back(entity);
    // What the view shows changed: the cached drawings must include the new entity.
    InvalidateDisplayLists();
}

void CZolcoreView::SetFeatureMarker(double x, double y, double z, int& slot) {
    const bool pick = slot == -1;
    if (pick) {
        for (int k = 0; k < kFeatureSlotNum; ++k)
            if (!m_markerUsed[k]) {
                slot = k;
                break;
            }
        if (slot == -1) return;
    }
    if (slot < 0 || slot >= kFeatureSlotNum) return;
    m_markerUsed[slot] = 1;
    m_markerPos[slot][0] = x;
    m_markerPos[slot][1] = y;
    m_markerPos[slot][2] = z;
    if (pick) Refresh();
}

void CZolcoreView::RemoveFeatureMarker(int& slot, double x, double y, double z) {
    if (slot >= kFeatureSlotNum) return;
    if (slot >= 0) {
        m_markerUsed[slot] = 0;
        Refresh();
        return;
    }
    slot = -1;
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        const double* p = m_markerPos[k];
        if (m_markerUsed[k] && std::fabs(p[0] - x) < 1.0 && std::fabs(p[1] - y) < 1.0 &&
            std::fabs(p[2] - z) < 1.0) {
            m_markerUsed[k] = 0;
            slot = k;
            break;
        }
    }
    Refresh();
}

void CZolcoreView::ClearFeatureMarkers() {
    for (int& used : m_markerUsed) used = 0;
    for (unsigned char& mark : m_markerSuspect) mark = 0;
}

int CZolcoreView::DispatchMouseEvent(int type, const MouseEvent& event) {
    const int result = m_pMouseTool ? m_pMouseTool->OnMouseEvent(type, event) : 0;
    if (result == 2 || (type == 3 && event.key == KEY_ESCAPE)) {
        if (m_onLeaveTool)
            m_onLeaveTool();
        else
            UseOrbitAndPan();
    }
    return result;
}

void CZolcoreView::UseOrbitAndPan() {
    auto* camera = dynamic_cast<CameraTool*>(m_pMouseTool.get());
    if (camera && camera->m_mode == CameraTool::ORBIT_PAN) return;
    // A select tool takes its entities out of the view as it dies.
    RemoveMouseTool();
    SetMouseTool(std::make_unique<CameraTool>(this, CameraTool::ORBIT_PAN));
    Refresh();
}
