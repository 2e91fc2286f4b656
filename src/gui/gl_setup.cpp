#include "gui/gl_setup.h"

#include <GL/freeglut.h>

#include <QGuiApplication>
#include <QSurfaceFormat>

#include "view/zolcore_renderer.h"

namespace {
void DrawHelvetica18(const char* text) {
    for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, *c);
}
}  // namespace

void InitBitmapFont() {
    static bool done = false;
    if (done) return;
    done = true;
    // Without an X display freeglut ends the process instead of failing.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // GLUT gets its own argument list so that it leaves the program's alone.
    static char name[] = "kelvarino";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    ZolcoreRenderer::SetTextDrawer(&DrawHelvetica18);
}

void SetDefaultSurfaceFormat() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}
