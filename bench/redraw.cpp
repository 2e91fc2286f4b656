// Redraw of one view showing a closed mesh of one million triangles, shaded, as the desktop
// program draws it: from the cached display list ("ours") against drawing the faces in immediate
// mode every frame, without lists ("peer"). Runs under Xvfb (Mesa's software rasterizer) when there
// is no display.
#include <GL/freeglut.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/headless_host.h"
#include "app/zolcore_view.h"
#include "bench_util.h"
#include "mesh/mesh_patch.h"
#include "support/shapes.h"
#include "view/zolcore_renderer.h"

namespace {

constexpr int kWidth = 780, kHeight = 700;  // one view of the maximized window

double Frame(CZolcoreView& view, bool cached) {
    // A view without list names draws every entity directly.
    const unsigned base = view.m_listBase;
    if (!cached) view.m_listBase = 0;
    const double t = bench::BestSeconds(
        [&] {
            ZolcoreRenderer::Paint(view);
            glutSwapBuffers();
            glFinish();
        },
        5);
    view.m_listBase = base;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        // No X server: run again inside a private one.
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"), const_cast<char*>("-screen 0 1600x1000x24")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 1;
    }
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("redraw");

    HeadlessHost host(nullptr);
    CZolcoreView view(host, 0);
    KBody body;
    shapes::MakeTorus(*body.m_pPatch, 1000, 500, 1.0, 0.35);
    view.AddDisplayObj(&body);
    view.SetSize(kWidth, kHeight);
    view.m_xRotation = 27;
    view.m_yRotation = -45;
    view.m_range = body.GetRange();
    view.m_zoom = 1.0f;
    ZolcoreRenderer::CreateDisplayLists(view);

    std::printf("# %d triangles, %dx%d, %s\n", body.m_pPatch->GetFaceCount(), kWidth, kHeight,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    const double build = bench::BestSeconds(
        [&] {
            view.InvalidateDisplayLists();
            ZolcoreRenderer::Paint(view);
            glFinish();
        },
        1);
    bench::PrintTime("redraw_1M_first_frame_building_list", build);
    const double cached = Frame(view, true);
    const double direct = Frame(view, false);
    bench::PrintComparison("redraw_1M_cached_list_vs_immediate", cached, direct);
    return 0;
}
