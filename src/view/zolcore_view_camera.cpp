// Camera operations of CZolcoreView that need no OpenGL context: they work on the matrices
// saved by the last draw.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "app/host.h"
#include "app/zolcore_view.h"
#include "view/view_surface.h"
#include "view/zolcore_renderer.h"

namespace {
constexpr float kMinZoom = 0.00001f;

float LargestRange(const std::vector<GLEntity*>& list) {
    float r = 0.0f;
    for (GLEntity* e : list) r = std::max(r, e->GetRange());
    // An empty scene (or one of empty meshes) still needs a positive size to project.
    return r > 0.0f ? r : 1.0f;
}
}  // namespace

void CZolcoreView::SetSize(int width, int height) {
    m_width = std::max(1, width);
    m_height = std::max(1, height);
}

void CZolcoreView::ZoomAll() {
    m_range = LargestRange(m_displayList);
    m_zoom = 1.0f;
    m_translation[0] = m_translation[1] = m_translation[2] = 0.0f;
    Refresh();
}

void CZolcoreView::SetViewDirection(int k) {
    static const float kAngles[8][2] = {{0, 0},  {0, 90},  {0, -90},  {0, 180},
                                        {90, 0}, {-90, 0}, {27, -45}, {27, 135}};
    const int i = (k >= 1 && k <= 7) ? k : 0;
    m_xRotation = kAngles[i][0];
    m_yRotation = kAngles[i][1];
    Refresh();
}

void CZolcoreView::SetZoom(float zoom) { m_zoom = std::max(zoom, kMinZoom); }

void CZolcoreView::DelDisplayObj(GLEntity* entity) {
    const float old = m_range;
    auto it = std::find(m_displayList.begin(), m_displayList.end(), entity);
    if (it != m_displayList.end()) m_displayList.erase(it);
    m_range = LargestRange(m_displayList);
    InvalidateDisplayLists();
    if (old > 0.0f) SetZoom(m_zoom * m_range / old);
}

void CZolcoreView::ScreenToWorld(double x, double y, double& X, double& Y, double& Z) const {
    if (gluUnProject(x, m_height - y, 0.5, m_modelview, m_projection, m_viewport, &X, &Y, &Z) != GL_TRUE)
        X = Y = Z = 0.0;
}

void CZolcoreView::WorldToScreen(double X, double Y, double Z, double& x, double& y) const {
    double wx = 0, wy = 0, wz = 0;
    gluProject(X, Y, Z, m_modelview, m_projection, m_viewport, &wx, &wy, &wz);
    x = wx;
    y = m_height - wy;
}

void CZolcoreView::ViewDirection(double& a, double& b, double& c) const {
    double p1[3], p2[3], p3[3];
    ScreenToWorld(100, 100, p1[0], p1[1], p1[2]);
    ScreenToWorld(200, 200, p2[0], p2[1], p2[2]);
    ScreenToWorld(200, 100, p3[0], p3[1], p3[2]);
    const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double v[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    a = u[1] * v[2] - u[2] * v[1];
    b = u[2] * v[0] - u[0] * v[2];
    c = u[0] * v[1] - u[1] * v[0];
    const double len = std::sqrt(a * a + b * b + c * c);
    if (len >= 1e-8) a /= len, b /= len, c /= len;
}

void CZolcoreView::DrawRubberBand(const double* xy, int n) {
    if (!xy || n < 2) return;
    std::vector<double> band(xy, xy + 2 * n);
    auto it = std::find(m_rubberBands.begin(), m_rubberBands.end(), band);
    if (it != m_rubberBands.end())
        m_rubberBands.erase(it);
    else
        m_rubberBands.push_back(std::move(band));
    // Taking the old band away and drawing the new one come in pairs on every mouse move: one
    // deferred paint shows both, and a busy scene is not drawn twice per move.
    m_host.UpdateView(m_nView);
}

GLEntity* CZolcoreView::PickEntity(double x, double y) {
    if (!m_pSurface || !m_pSurface->MakeCurrent()) return nullptr;
    GLEntity* hit = ZolcoreRenderer::PickEntity(*this, x, y);
    m_pSurface->DoneCurrent();
    return hit;
}
