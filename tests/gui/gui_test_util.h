#pragma once
// Helpers of the desktop program tests: a shown main window, pixel classes of grabbed view
// pictures, modal dialogs answered from a timer, synthetic drops and mouse drags.

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "gui/gl_setup.h"
#include "gui/kelvarino_view.h"
#include "gui/main_window.h"

namespace guitest {

inline QString SamplePath(const char* name) {
    return QString(KELVARINO_SOURCE_DIR "/data/samples/a_cow_bull/") + name;
}

// A maximized-size window, shown and drawn once.
inline std::unique_ptr<CMainFrameWindow> ShowWindow(bool mirrorConsole = false) {
    CMainFrameWindow::Options options;
    options.mirrorConsole = mirrorConsole;
    options.unitFile = "no-such-unit.ini";
    auto w = std::make_unique<CMainFrameWindow>(options);
    w->setGeometry(0, 0, 1600, 1000);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return w;
    // Shortcuts need the active window; without a window manager nobody else activates it.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get(), 2000)) qWarning("the window did not become active");
    QTest::qWait(50);
    return w;
}

// Lets posted commands and repaints run.
inline void Settle(int ms = 30) {
    QCoreApplication::processEvents();
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

inline QImage Grab(CMainFrameWindow& w, int model) {
    return w.View(model)->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// Pixel classes; the views draw on white.
inline bool IsWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }
inline bool IsGrey(QRgb c) {  // shaded surface
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 30 && r < 240;
}
inline bool IsRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }
inline bool IsGreen(QRgb c) { return qGreen(c) > 150 && qRed(c) < 120 && qBlue(c) < 90; }
inline bool IsBlue(QRgb c) { return qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90; }
inline bool IsMarker(QRgb c) { return qGreen(c) > 220 && qRed(c) > 20 && qRed(c) < 110 && qBlue(c) < 60; }
inline bool IsBlack(QRgb c) { return qRed(c) < 50 && qGreen(c) < 50 && qBlue(c) < 50; }

struct Area {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int Width() const { return count ? right - left + 1 : 0; }
    int Height() const { return count ? bottom - top + 1 : 0; }
};

// Pixels of a class inside rect (the whole picture when rect is null).
inline Area Find(const QImage& img, bool (*is)(QRgb), QRect rect = QRect()) {
    if (rect.isNull()) rect = img.rect();
    rect = rect.intersected(img.rect());
    Area a;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!is(line[x])) continue;
            ++a.count;
            a.left = std::min(a.left, x), a.right = std::max(a.right, x);
            a.top = std::min(a.top, y), a.bottom = std::max(a.bottom, y);
        }
    }
    return a;
}

// Runs trigger; the first modal window that opens meanwhile is handed to handle (which must
// close it). Returns whether one opened.
inline bool WhileModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& handle) {
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen) return;
        seen = true;
        timer.stop();
        handle(modal);
    });
    timer.start();
    trigger();
    timer.stop();
    return seen;
}

inline void Drop(QWidget* target, const QStringList& files) {
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// A press, moves and release with the button held throughout, as a real drag sends them;
// beforeRelease runs with the button still down.
inline void Drag(QWidget* w, Qt::MouseButton button, QPoint from, QPoint to, int steps = 4,
                 const std::function<void()>& beforeRelease = {}) {
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, button);
    for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + (to - from) * i / steps, button);
    if (beforeRelease) beforeRelease();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace guitest

// main of every GUI test program: the GL format, the application, the bitmap font, and settings
// kept away from the user's.
#define KELVARINO_GUI_TEST_MAIN(TestClass)        \
    int main(int argc, char** argv) {             \
        SetDefaultSurfaceFormat();                \
        QApplication app(argc, argv);             \
        QStandardPaths::setTestModeEnabled(true); \
        InitBitmapFont();                         \
        TestClass tc;                             \
        return QTest::qExec(&tc, argc, argv);     \
    }
