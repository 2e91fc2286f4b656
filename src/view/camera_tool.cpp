/*
 * Turns mouse drags and arrow keys into changes of the view's rotation, translation and zoom,
 * according to m_mode. Each mode keeps an anchor at the last mouse position. On each type 2 event
 * it applies the offset from that anchor, then moves the anchor to the event, so a drag acts in
 * small steps. Zoom window also keeps the opposite corner for its rubber band, and on type 1 it
 * fits the rectangle to the window and falls back to orbit and pan, as dynamic zoom does.
 */
#include "view/camera_tool.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLeft = 1;
constexpr int kRight = 2;
}  // namespace

void CameraTool::DrawBand() {
    // Five corners with the first repeated last, so the line strip closes the rectangle.
    const double band[10] = {m_anchorX, m_anchorY, m_cornerX, m_anchorY, m_cornerX,
                             m_cornerY, m_anchorX, m_cornerY, m_anchorX, m_anchorY};
    m_pView->DrawRubberBand(band, 5);
}

int CameraTool::OnMouseEvent(int type, const MouseEvent& e) {
    CZolcoreView& v = *m_pView;
    switch (m_mode) {
        case ORBIT_PAN:
            if (type == 0 && (e.flags == kLeft || e.flags == kRight)) {
                m_anchorX = e.x;
                m_anchorY = e.y;
            } else if (type == 2 && e.flags == kLeft) {
                // Keep the motion following the mouse when the model's y axis points down.
                double ox, oy, yx, yy;
                v.WorldToScreen(0, 0, 0, ox, oy);
                v.WorldToScreen(0, 1, 0, yx, yy);
                // Two pixels of motion turn one degree: a drag 20 pixels to the left changes the y
                // rotation by 10, and the sign follows which way the projected world y axis runs
                // on screen.
                if (oy <= yy)
                    v.m_yRotation += static_cast<float>((m_anchorX - e.x) / 2);
                else
                    v.m_yRotation -= static_cast<float>((m_anchorX - e.x) / 2);
                v.m_xRotation -= static_cast<float>((m_anchorY - e.y) / 2);
                m_anchorX = e.x;
                m_anchorY = e.y;
                v.Refresh();
            } else if (type == 2 && e.flags == kRight) {
                // Pixels become world units through m_pixelsPerUnit, so 60 pixels at 30 pixels per
                // unit pan by 2; the y difference is taken with the opposite sign to x.
                v.m_translation[0] += static_cast<float>((e.x - m_anchorX) / v.m_pixelsPerUnit);
                v.m_translation[1] += static_cast<float>((m_anchorY - e.y) / v.m_pixelsPerUnit);
                m_anchorX = e.x;
                m_anchorY = e.y;
                v.Refresh();
            } else if (type == 3) {
                switch (e.key) {
                    case KEY_LEFT:
                        v.m_yRotation -= 10;
                        break;
                    case KEY_RIGHT:
                        v.m_yRotation += 10;
                        break;
                    case KEY_UP:
                        v.m_xRotation -= 10;
                        break;
                    case KEY_DOWN:
                        v.m_xRotation += 10;
                        break;
                    default:
                        return 0;
                }
                v.Refresh();
            }
            break;
        case DYNAMIC_ZOOM:
            if (type == 0 && e.flags == kLeft) {
                m_anchorY = e.y;
            } else if (type == 2 && e.flags == kLeft) {
                // Each 400 pixels of vertical motion change the zoom by 1, so 40 pixels up add
                // 0.1; the floor of 0.0001 keeps the zoom positive.
                v.m_zoom = std::max(0.0001f, static_cast<float>(v.m_zoom + (m_anchorY - e.y) / 400));
                m_anchorY = e.y;
                v.Refresh();
            } else if (type == 1) {
                m_mode = ORBIT_PAN;
            }
            break;
        case ZOOM_WINDOW:
            if (type == 0 && e.flags == kLeft) {
                m_anchorX = m_cornerX = e.x;
                m_anchorY = m_cornerY = e.y;
            } else if (type == 2 && e.flags == kLeft) {
                v.m_bandColor[0] = v.m_bandColor[1] = v.m_bandColor[2] = 0.65f;
                DrawBand();  // erases the previous rectangle
                m_cornerX = e.x;
                m_cornerY = e.y;
                DrawBand();
            } else if (type == 1) {
                const double dx = std::fabs(m_anchorX - e.x), dy = std::fabs(m_anchorY - e.y);
                // A rectangle with no width or no height is ignored, which also avoids a division
                // by zero; the tool then stays in zoom window mode.
                if (dx > 0 && dy > 0) {
                    // The factor makes the rectangle's tighter side fill the window: a 200 x 100
                    // box in an 800 x 600 view gives min(4, 6) = 4.
                    const double f = std::min(v.m_width / dx, v.m_height / dy);
                    v.m_zoom = static_cast<float>(v.m_zoom * f);
                    double ox, oy;
                    v.WorldToScreen(0, 0, 0, ox, oy);
                    const double cx = 0.5 * (m_anchorX + e.x), cy = 0.5 * (m_anchorY + e.y);
                    const double p = v.m_pixelsPerUnit;
                    // Scaling by f about the origin's screen point sends the box centre to ox +
                    // (cx - ox) f; subtracting the window centre and dividing by p gives the world
                    // shift that brings the box centre to the middle.
                    v.m_translation[0] -= static_cast<float>((ox + (cx - ox) * f - v.m_width / 2.0) / p);
                    v.m_translation[1] += static_cast<float>((oy + (cy - oy) * f - v.m_height / 2.0) / p);
                    v.Refresh();
                    m_mode = ORBIT_PAN;
                }
            }
            break;
        default:
            break;
    }
    return 0;
}
