#pragma once
// One 3-D view window: forwards size, paint, mouse, wheel and key events to its CZolcoreView.

#include <QOpenGLWidget>
#include <functional>

#include "app/zolcore_view.h"
#include "view/view_surface.h"

class CKelvarinoView : public QOpenGLWidget, public ViewSurface {
    Q_OBJECT
public:
    // activated: called when the user starts working in this view (it becomes the active one).
    // moved: called with the cursor's model position after every mouse move.
    CKelvarinoView(CZolcoreView& view, QWidget* parent = nullptr);
    ~CKelvarinoView() override;

    std::function<void()> m_onActivated;
    std::function<void(double x, double y, double z)> m_onMouseMoved;
    // Whether this is the active view; it then wears a thin frame.
    std::function<bool()> m_isActive;
    // Whether a long command runs; the mouse then only moves the camera.
    std::function<bool()> m_isBusy;

    // Paints now, even from inside a long command.
    void RedrawNow();

    bool MakeCurrent() override;
    void DoneCurrent() override;

    // Window key code of a key, as the mouse tools expect it; 0 for keys they do not know.
    static int VirtualKey(int qtKey);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    MouseEvent MakeEvent(const QPointF& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const;
    void Forward(int type, const MouseEvent& event);
    void ReleaseGL();
    void DrawActiveFrame();

    CZolcoreView& m_view;
    bool m_painting = false;
};
