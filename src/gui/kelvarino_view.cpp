/*
 * A Qt OpenGL widget that connects one CZolcoreView to the screen: it registers itself as that
 * view's surface, builds the view's display lists when a GL context appears and frees them before
 * the context goes. It scales sizes and cursor positions by the device pixel ratio so the view
 * works in device pixels. Presses (type 0), releases (1), moves (2) and keys (3) are packed into
 * MouseEvent values and passed to the view's dispatcher. The owning window supplies the four
 * std::function callbacks, which this widget tests for emptiness before each call.
 */
#include "gui/kelvarino_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <GL/gl.h>
#include <QWheelEvent>
#include <memory>

#include "view/camera_tool.h"
#include "view/zolcore_renderer.h"

// Strong focus lets key presses reach keyPressEvent; mouse tracking delivers moves with no button
// held, which the tools and the coordinate readout need.
CKelvarinoView::CKelvarinoView(CZolcoreView& view, QWidget* parent) : QOpenGLWidget(parent), m_view(view) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(1, 1);
    m_view.m_pSurface = this;
}

CKelvarinoView::~CKelvarinoView() {
    ReleaseGL();
    // Clears the view's surface pointer only if it still points here, so a widget that registered
    // later for the same view stays registered.
    if (m_view.m_pSurface == this) m_view.m_pSurface = nullptr;
}

// Display lists belong to the current context, so it is made current before they are deleted;
// without a context there is nothing to free.
void CKelvarinoView::ReleaseGL() {
    if (!context()) return;
    makeCurrent();
    ZolcoreRenderer::DeleteDisplayLists(m_view);
    doneCurrent();
}

bool CKelvarinoView::MakeCurrent() {
    if (!context()) return false;
    makeCurrent();
    return true;
}

void CKelvarinoView::DoneCurrent() { doneCurrent(); }

void CKelvarinoView::initializeGL() {
    // A new context (first show, or after the window was re-parented) has none of our lists.
    ZolcoreRenderer::CreateDisplayLists(m_view);
    // UniqueConnection keeps a repeated initializeGL on the same context from connecting twice;
    // the lists are then freed while the context still exists.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &CKelvarinoView::ReleaseGL,
            Qt::UniqueConnection);
}

void CKelvarinoView::resizeGL(int w, int h) {
    const qreal dpr = devicePixelRatioF();
    // Qt gives logical pixels; a 800x600 widget at ratio 1.5 becomes 1200x900, the same scale
    // MakeEvent applies to cursor positions, so clicks and the viewport agree.
    m_view.SetSize(static_cast<int>(w * dpr), static_cast<int>(h * dpr));
}

void CKelvarinoView::paintGL() {
    // m_painting stops RedrawNow from starting a repaint while this paint is still running.
    m_painting = true;
    ZolcoreRenderer::Paint(m_view);
    if (m_isActive && m_isActive()) DrawActiveFrame();
    m_painting = false;
    // A view with no mouse tool gets the orbit/pan camera tool.
    if (!m_view.m_pMouseTool)
        m_view.SetMouseTool(std::make_unique<CameraTool>(&m_view, CameraTool::ORBIT_PAN));
}

// Two pixels of orange along the edges, over everything, in window pixels.
void CKelvarinoView::DrawActiveFrame() {
    const int w = m_view.m_width, h = m_view.m_height;
    // The attribute, projection and modelview pushes are undone at the end, so the view's own GL
    // state is left as it was.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, w, h);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps one unit to one device pixel, origin at the bottom left.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(0.94f, 0.55f, 0.1f, 1.0f);
    const int t = 2;
    // Four strips t pixels thick: bottom, top, left, right.
    glRecti(0, 0, w, t);
    glRecti(0, h - t, w, h);
    glRecti(0, 0, t, h);
    glRecti(w - t, 0, w, h);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// repaint() paints at once, unlike update(); it is skipped inside a paint and for hidden widgets.
void CKelvarinoView::RedrawNow() {
    if (m_painting || !isVisible()) return;
    repaint();
}

MouseEvent CKelvarinoView::MakeEvent(const QPointF& pos, Qt::MouseButtons buttons,
                                     Qt::KeyboardModifiers mods) const {
    const qreal dpr = devicePixelRatioF();
    MouseEvent e;
    e.x = pos.x() * dpr;
    e.y = pos.y() * dpr;
    // The button and modifier bits the tools test: 1 left, 2 right, 4 shift, 8 control, 16 middle.
    if (buttons & Qt::LeftButton) e.flags |= 1;
    if (buttons & Qt::RightButton) e.flags |= 2;
    if (mods & Qt::ShiftModifier) e.flags |= 4;
    if (mods & Qt::ControlModifier) e.flags |= 8;
    if (buttons & Qt::MiddleButton) e.flags |= 16;
    return e;
}

void CKelvarinoView::Forward(int type, const MouseEvent& event) {
    // The selection tools change the feature points, which a running command may be using.
    if (m_isBusy && m_isBusy() && !dynamic_cast<CameraTool*>(m_view.m_pMouseTool.get())) return;
    m_view.DispatchMouseEvent(type, event);
}

void CKelvarinoView::mousePressEvent(QMouseEvent* e) {
    if (m_onActivated) m_onActivated();
    // Only left and right presses are forwarded; the activation callback still runs for any
    // button.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    Forward(0, MakeEvent(e->position(), e->buttons(), e->modifiers()));
}

void CKelvarinoView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    Forward(1, MakeEvent(e->position(), e->buttons(), e->modifiers()));
}

void CKelvarinoView::mouseMoveEvent(QMouseEvent* e) {
    const MouseEvent event = MakeEvent(e->position(), e->buttons(), e->modifiers());
    Forward(2, event);
    if (m_onMouseMoved) {
        double x, y, z;
        // The world position is taken from the device-pixel coordinates of the event.
        m_view.ScreenToWorld(event.x, event.y, x, y, z);
        m_onMouseMoved(x, y, z);
    }
}

void CKelvarinoView::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    if (m_onActivated) m_onActivated();
    // Each wheel step multiplies the zoom: down by 0.75, up by 1.5, so a zoom of 2 becomes 3 on
    // one step up.
    m_view.SetZoom(m_view.m_zoom * (delta < 0 ? 0.75f : 1.5f));
    m_view.Refresh();
}

void CKelvarinoView::keyPressEvent(QKeyEvent* e) {
    // Key events carry no position, so the cursor position and held buttons are read from the
    // application.
    MouseEvent event =
        MakeEvent(mapFromGlobal(QCursor::pos()), QGuiApplication::mouseButtons(), e->modifiers());
    event.key = VirtualKey(e->key());
    // Keys the tools do not know go to the base class.
    if (event.key == 0) {
        QOpenGLWidget::keyPressEvent(e);
        return;
    }
    Forward(3, event);
}

void CKelvarinoView::focusInEvent(QFocusEvent* e) {
    QOpenGLWidget::focusInEvent(e);
    if (m_onActivated) m_onActivated();
}

int CKelvarinoView::VirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        default:
            break;
    }
    // Qt's codes for 0 to 9 and A to Z equal their ASCII codes, so they pass through unchanged.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}
