/*
 * Draws a view with fixed-function OpenGL. Paint sets an orthographic projection, draws the axis,
 * the markers and the display list's entities under the view's translation, rotation and zoom, and
 * then adds marker numbers, the colour legend and rubber bands in window pixels. DrawScene stores
 * the final modelview, projection and viewport in the view. DrawMarkerNumbers projects the markers
 * with those matrices and reads the depth buffer the scene left, so it must run after the scene
 * and before anything clears depth. PickEntity redraws the pickable entities in selection mode and
 * returns the one with the smallest depth.
 */
#include "view/zolcore_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/zolcore_view.h"

namespace ZolcoreRenderer {

namespace {

// Drawing in window pixels (y down) over the scene, without lighting or depth test: sets the
// matrices and the attributes up, and puts them back when it goes out of scope.
class WindowPixels {
public:
    WindowPixels(const CZolcoreView& v, GLbitfield attributes) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Bottom and top are swapped so y grows downward like mouse coordinates, with (0, 0) at
        // the window's upper left.
        glOrtho(0, v.m_width, v.m_height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glPushAttrib(attributes);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
    }
    // Undoes the constructor in reverse order and leaves GL_MODELVIEW current.
    ~WindowPixels() {
        glPopAttrib();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;
};

// Stays null until SetTextDrawer is called; while it is null, every text routine draws nothing.
TextDrawer g_textDrawer = nullptr;

// Rotation about x then y, as the scene applies it; the pick draw builds the same matrix with
// its own degree factor.
void RotateScene(const CZolcoreView& v) {
    glRotatef(v.m_xRotation, 1.0f, 0.0f, 0.0f);
    glRotatef(v.m_yRotation, 0.0f, 1.0f, 0.0f);
}

void Ortho(const CZolcoreView& v, double depthFactor) {
    const double r = v.m_range;
    const double w = v.m_width, h = v.m_height;
    // The shorter side spans 2r and the longer side grows with the aspect ratio: r = 1 in an 800 x
    // 400 window gives x from -2 to 2 and y from -1 to 1, and depth runs over plus and minus
    // depthFactor times r.
    if (w > h)
        glOrtho(-r * w / h, r * w / h, -r, r, -depthFactor * r, depthFactor * r);
    else
        glOrtho(-r, r, -r * h / w, r * h / w, -depthFactor * r, depthFactor * r);
}

// Builds list `index` from draw when stale, then calls it. Without lists, draws directly.
template <class Draw>
void CachedList(CZolcoreView& v, int index, Draw draw) {
    // A base of 0 means the lists were never created or have been deleted; drawing then happens
    // anew each frame.
    if (v.m_listBase == 0) {
        draw();
        return;
    }
    const GLuint list = v.m_listBase + index;
    // Once built, the list is replayed unchanged until m_listValid[index] is cleared, so entity
    // changes show only after invalidation.
    if (!v.m_listValid[index]) {
        glDeleteLists(list, 1);
        glNewList(list, GL_COMPILE);
        draw();
        glEndList();
        v.m_listValid[index] = 1;
    }
    glCallList(list);
}

template <class Fn>
void ForEachShown(CZolcoreView& v, Fn fn) {
    for (GLEntity* e : v.m_displayList)
        if (e->m_bVisible) fn(e);
}

void DrawArrow(GLUquadric* q, double r) {
    // A shaft along +z of radius 0.01r and length 0.1r, capped by a cone 0.02r long with a base
    // radius of 0.018r.
    gluCylinder(q, 0.01f * r, 0.01f * r, 0.1 * r, 8, 1);
    glPushMatrix();
    glTranslated(0, 0, 0.1 * r);
    gluCylinder(q, 0.018f * r, 0.0, 0.02f * r, 8, 1);
    glPopMatrix();
}

void DrawRubberBands(CZolcoreView& v) {
    if (v.m_rubberBands.empty()) return;
    const WindowPixels overlay(v, GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(static_cast<float>(v.m_bandWidth));
    glColor3fv(v.m_bandColor);
    for (const std::vector<double>& band : v.m_rubberBands) {
        glBegin(GL_LINE_STRIP);
        // Reads x, y pairs; an odd trailing value is ignored.
        for (std::size_t i = 0; i + 1 < band.size(); i += 2) glVertex2d(band[i], band[i + 1]);
        glEnd();
    }
}

}  // namespace

void SetTextDrawer(TextDrawer drawer) { g_textDrawer = drawer; }

void CreateDisplayLists(CZolcoreView& view) {
    // Each view gets its own names: the two views' contexts may share objects.
    view.m_listBase = glGenLists(CZolcoreView::LIST_COUNT);
    view.InvalidateDisplayLists();
}

void DeleteDisplayLists(CZolcoreView& view) {
    // The zeroed base sends CachedList to direct drawing from then on.
    if (view.m_listBase) glDeleteLists(view.m_listBase, CZolcoreView::LIST_COUNT);
    view.m_listBase = 0;
    view.InvalidateDisplayLists();
}

void Paint(CZolcoreView& view) {
    glClearColor(view.m_bgColor[0], view.m_bgColor[1], view.m_bgColor[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The push keeps the scene transforms out of the overlays, which set their own matrices.
    glPushMatrix();
    SetProjection(view);
    DrawScene(view);
    glPopMatrix();
    // The overlays come after the scene because DrawMarkerNumbers reads the scene's depth buffer.
    DrawMarkerNumbers(view);
    DrawColorLegend(view);
    DrawRubberBands(view);
    // The faces are drawn with alpha 0.5; a window that composes with alpha would show them
    // faded, so the finished picture is made opaque.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFlush();
}

void SetProjection(CZolcoreView& v) {
    double c = 2.0 * v.m_zoom;
    // The depth factor is twice the zoom but at least 0.5 / range: range 10 at zoom 0.01 gives c =
    // 0.02, raised to 0.05, so depth covers plus and minus 0.5.
    if (c * v.m_range < 0.5) c = 0.5 / v.m_range;
    glViewport(0, 0, v.m_width, v.m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    Ortho(v, c);
    // The shorter side spans 2 range units: 800 x 600 with range 10 gives 30 pixels per unit, the
    // factor the camera tool uses to turn pan drags into world units.
    v.m_pixelsPerUnit = std::min(v.m_width, v.m_height) / (2.0f * v.m_range);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void DrawScene(CZolcoreView& v) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(v.m_bgColor[0], v.m_bgColor[1], v.m_bgColor[2], 1.0f);
    // The axis is placed before the scene transforms, so it does not move with the pan.
    if (v.m_bShowAxis) DrawAxis(v);
    // Translation, then rotation, then scale, so the zoom scales about the model origin and the
    // pan stays in view units.
    glTranslatef(v.m_translation[0], v.m_translation[1], v.m_translation[2]);
    RotateScene(v);
    glScalef(v.m_zoom, v.m_zoom, v.m_zoom);
    glColor3f(0.7f, 0.7f, 0.7f);
    DrawDisplayObjects(v);
    if (v.m_pMouseTool) v.m_pMouseTool->Draw();
    // Read at the end of the scene, so the marker numbers are projected with this frame's exact
    // matrices.
    glGetDoublev(GL_MODELVIEW_MATRIX, v.m_modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, v.m_projection);
    glGetIntegerv(GL_VIEWPORT, v.m_viewport);
}

void SetLights() {
    static const GLfloat ambient[] = {0.7f, 0.7f, 0.7f, 1.0f};
    static const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    // Enables the depth test and two-sided light 0; callers disable lighting again wherever they
    // draw unlit.
    glEnable(GL_DEPTH_TEST);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
}

void DrawAxis(CZolcoreView& v) {
    // Dividing by the zoom cancels the glScalef below, so the arrows keep one on-screen length of
    // 0.1 range at any zoom.
    const double r = v.m_range / v.m_zoom;
    SetLights();
    glPushMatrix();
    // Lower left at (-1.25 R, -0.85 R); a view too narrow for that keeps the arrows just inside
    // its left edge instead of losing them.
    const double halfWidth = v.m_width > v.m_height ? v.m_range * v.m_width / v.m_height : v.m_range;
    // An 800 x 400 view with range 1 gives max(-1.25, -1.85) = -1.25; a 300 x 600 view gives
    // max(-1.25, -0.85) = -0.85.
    const double x = std::max(-1.25 * v.m_range, -halfWidth + 0.15 * v.m_range);
    glTranslated(x, -0.85 * v.m_range, v.m_range * v.m_zoom);
    RotateScene(v);
    glScalef(v.m_zoom, v.m_zoom, v.m_zoom);
    GLUquadric* q = gluNewQuadric();
    gluQuadricNormals(q, GLU_SMOOTH);
    glColor3f(1, 0, 0);
    glPushMatrix();
    // Each arrow points along +z: +90 degrees about y turns red onto x, -90 degrees about x turns
    // green onto y, and blue stays on z.
    glRotatef(90.0f, 0, 1, 0);
    DrawArrow(q, r);
    glPopMatrix();
    glColor3f(0, 1, 0);
    glPushMatrix();
    glRotatef(-90.0f, 1, 0, 0);
    DrawArrow(q, r);
    glPopMatrix();
    glColor3f(0, 0, 1);
    DrawArrow(q, r);
    gluDeleteQuadric(q);
    glPopMatrix();
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
}

void DrawDisplayObjects(CZolcoreView& v) {
    // Polygon offset pushes filled and line-mode polygons slightly back, so points drawn on a
    // surface win the depth test.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(1.0f, 1.0f);
    glDisable(GL_LIGHTING);

    // The numbers are drawn over the finished scene (DrawMarkerNumbers), where they stay legible.
    if (v.m_bFeaturePoints) {
        // Markers bypass the cached lists and are redrawn each frame from the view's marker
        // arrays.
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            if (!v.m_markerUsed[k]) continue;
            const double* p = v.m_markerPos[k];
            // Suspects are red and a little larger, so they stand out among the green ones.
            if (v.m_markerSuspect[k])
                glColor3f(1.0f, 0.0f, 0.0f);
            else
                glColor3f(0.2f, 1.0f, 0.0f);
            glPointSize(static_cast<float>((v.m_markerSuspect[k] ? 14.0 : 10.0) * v.m_pointSize));
            glEnable(GL_POINT_SMOOTH);
            glBegin(GL_POINTS);
            glNormal3d(1, 1, 1);
            glVertex3dv(p);
            glEnd();
        }
    }
    // Nodes and edge nodes are drawn before lighting is chosen, so they stay unlit.
    if (v.m_bNode)
        CachedList(v, CZolcoreView::LIST_NODE, [&] { ForEachShown(v, [](GLEntity* e) { e->drawNode(); }); });
    if (v.m_bEdgeNode)
        CachedList(v, CZolcoreView::LIST_EDGENODE,
                   [&] { ForEachShown(v, [](GLEntity* e) { e->drawEdgeNodes(); }); });
    if (v.m_bLight)
        SetLights();
    else
        glDisable(GL_LIGHTING);
    // Shading takes precedence: the mesh fill is drawn only when shading is off, while the mesh
    // lines below appear in both cases.
    if (v.m_bShading) {
        CachedList(v, CZolcoreView::LIST_SHADE,
                   [&] { ForEachShown(v, [](GLEntity* e) { e->drawShade(); }); });
    } else if (v.m_bMesh) {
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        ForEachShown(v, [](GLEntity* e) { e->drawMeshFill(); });
    }
    if (v.m_bNormal) {
        glDisable(GL_LIGHTING);
        CachedList(v, CZolcoreView::LIST_NORMAL, [&] {
            ForEachShown(v, [&](GLEntity* e) {
                // The length is compiled into the normal list, so a new m_range shows only once
                // that list is rebuilt.
                double length = 0.1 * v.m_range;
                e->drawNormal(length);
            });
        });
    }
    if (v.m_bMesh) {
        glDisable(GL_LIGHTING);
        ForEachShown(v, [](GLEntity* e) { e->drawMesh(); });
    }
    if (v.m_bProfile) ForEachShown(v, [](GLEntity* e) { e->drawProfile(); });
    if (v.m_bShowBaseDomain) ForEachShown(v, [](GLEntity* e) { e->drawBaseDomain(); });
}

std::vector<LabelBox> PlaceMarkerLabels(const std::vector<LabelBox>& markers, const std::vector<double>& widths,
                                        double height) {
    // taken starts with every marker, so no label covers any marker, and each placed label joins
    // it, so earlier labels keep their place.
    std::vector<LabelBox> taken = markers;
    std::vector<LabelBox> labels;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const LabelBox& m = markers[i];
        // Boxes are in window pixels with y down: a 10 x 10 marker centred at (100, 100) gives gap
        // 7 and an upper-right box from x = 107, with y from 79 to 93 for height 14.
        const double cx = (m.x0 + m.x1) / 2, cy = (m.y0 + m.y1) / 2;
        const double gap = (m.x1 - m.x0) / 2 + 2, w = widths[i];
        // Upper right first, as the eye expects; then the other corners.
        const double corners[4][2] = {
            {cx + gap, cy - gap - height}, {cx + gap, cy + gap}, {cx - gap - w, cy - gap - height}, {cx - gap - w, cy + gap}};
        // When no corner is free, the label falls back to the upper right.
        LabelBox label{corners[0][0], corners[0][1], corners[0][0] + w, corners[0][1] + height};
        for (const auto& c : corners) {
            const LabelBox candidate{c[0], c[1], c[0] + w, c[1] + height};
            bool free = true;
            for (const LabelBox& b : taken) free = free && !candidate.Overlaps(b);
            if (free) {
                label = candidate;
                break;
            }
        }
        taken.push_back(label);
        labels.push_back(label);
    }
    return labels;
}

// Each number goes beside its marker, on the first side where it covers no other number or
// marker, in blue with a white rim so it reads on the surface and on the background alike.
// Markers hidden behind the surface get no number.
void DrawMarkerNumbers(CZolcoreView& v) {
    // Nothing is drawn unless both switches are on and a text drawer is set.
    if (!v.m_bFeaturePoints || !v.m_bFeatureIndex || !g_textDrawer) return;
    const double radius = 5.0 * v.m_pointSize;
    const double height = 14.0, digit = 10.0;  // Helvetica 18 digits, in pixels
    std::vector<int> shown;
    std::vector<LabelBox> markers;
    std::vector<double> widths;
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        if (!v.m_markerUsed[k]) continue;
        const double* p = v.m_markerPos[k];
        double wx = 0, wy = 0, wz = 0;
        // gluProject returns window coordinates with y up, the same convention glReadPixels uses.
        gluProject(p[0], p[1], p[2], v.m_modelview, v.m_projection, v.m_viewport, &wx, &wy, &wz);
        const int px = static_cast<int>(wx), py = static_cast<int>(wy);
        // Markers outside the window are skipped, which also keeps glReadPixels inside it.
        if (px < 0 || py < 0 || px >= v.m_width || py >= v.m_height) continue;
        GLfloat depth = 1.0f;
        glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // A marker deeper than the stored depth by more than 0.002 lies behind the surface.
        if (wz > depth + 0.002) continue;
        shown.push_back(k);
        // Flipped to y down for the label layout and for WindowPixels.
        const double sx = wx, sy = v.m_height - wy;
        markers.push_back({sx - radius, sy - radius, sx + radius, sy + radius});
        // Slot k shows the number k + 1: one 10-pixel digit up to 9, two from 10 on.
        widths.push_back(digit * (k + 1 < 10 ? 1 : 2));
    }
    const std::vector<LabelBox> labels = PlaceMarkerLabels(markers, widths, height);
    const WindowPixels overlay(v, GL_ENABLE_BIT | GL_CURRENT_BIT);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", shown[i] + 1);
        const double x = labels[i].x0, y = labels[i].y1;  // the text's baseline
        glColor3f(1, 1, 1);
        // Eight white copies one pixel around the text form the rim, and the blue copy goes on
        // top.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                if (!dx && !dy) continue;
                glRasterPos2d(x + dx, y + dy);
                g_textDrawer(text);
            }
        glColor3f(0, 0, 1);
        glRasterPos2d(x, y);
        g_textDrawer(text);
    }
}

// A bar of the colour map with its lowest, middle and highest values, and a swatch of the
// folded-face colour, in window pixels at the lower left, over a white backing so it reads on
// any scene.
void DrawColorLegend(CZolcoreView& v) {
    const CZolcoreView::ColorLegend& legend = v.m_legend;
    if (legend.title.empty()) return;
    // The bar is 40 % of the window height, clamped to 60 to 180 pixels: a 300-pixel window gives
    // 120.
    const double barW = 18, barH = std::min(180.0, std::max(60.0, v.m_height * 0.4));
    const double x0 = 12, y1 = v.m_height - 40.0, y0 = y1 - barH;  // y down
    const WindowPixels overlay(v, GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 1, 1);
    glRecti(static_cast<int>(x0 - 6), static_cast<int>(y0 - 26), static_cast<int>(x0 + 96),
            static_cast<int>(y1 + 30));
    const int bands = 32;
    glBegin(GL_QUADS);
    for (int i = 0; i < bands; ++i) {
        double rgb[3];
        // Each band takes the colour at its midpoint; band 0 sits at the bottom with the lowest
        // value.
        const double t = (i + 0.5) / bands;
        ColorMap(legend.lowest + t * (legend.highest - legend.lowest), legend.lowest, legend.highest, rgb);
        glColor3dv(rgb);
        const double top = y1 - (i + 1) * barH / bands, bottom = y1 - i * barH / bands;
        glVertex2d(x0, bottom);
        glVertex2d(x0 + barW, bottom);
        glVertex2d(x0 + barW, top);
        glVertex2d(x0, top);
    }
    // The folded swatch sits 8 to 22 pixels below the bar, in the same GL_QUADS batch.
    glColor3fv(legend.folded);
    glVertex2d(x0, y1 + 22);
    glVertex2d(x0 + barW, y1 + 22);
    glVertex2d(x0 + barW, y1 + 8);
    glVertex2d(x0, y1 + 8);
    glEnd();
    if (g_textDrawer) {
        glColor3f(0, 0, 0);
        char text[32];
        const double values[3] = {legend.lowest, 0.5 * (legend.lowest + legend.highest), legend.highest};
        for (int i = 0; i < 3; ++i) {
            // Labels go at the bottom, middle and top of the bar, and the top one gets a "+".
            std::snprintf(text, sizeof text, i == 2 ? "%.3g+" : "%.3g", values[i]);
            glRasterPos2d(x0 + barW + 5, y1 - i * barH / 2 + 5);
            g_textDrawer(text);
        }
        glRasterPos2d(x0 + barW + 5, y1 + 21);
        g_textDrawer("folded");
        glRasterPos2d(x0, y0 - 14);
        g_textDrawer(legend.title.c_str());
    }
}

void DrawText3D(const char* text, double x, double y, double z) {
    // The raster position passes through the current matrices, so x, y and z are model
    // coordinates.
    glRasterPos3d(x, y, z);
    if (g_textDrawer) g_textDrawer(text);
}

GLEntity* PickEntity(CZolcoreView& v, double x, double y) {
    std::vector<GLEntity*> pickable;
    for (GLEntity* e : v.m_displayList)
        if (e->m_bVisible && e->m_nPickKind == 100) pickable.push_back(e);
    if (pickable.empty()) return nullptr;

    std::vector<GLuint> buffer(2048);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glRenderMode(GL_SELECT);
    glLoadIdentity();
    // The 10 x 10 pixel pick region is centred on the cursor, with y flipped because the viewport
    // counts from the bottom.
    gluPickMatrix(x, viewport[3] - y, 10.0, 10.0, viewport);
    // The depth factor comes from the zoom, raised so that c times range is at least 0.5.
    double c = v.m_zoom;
    if (c * v.m_range < 0.5) c = 0.5 / v.m_range;
    Ortho(v, c);

    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glLoadIdentity();
    glInitNames();
    glPushName(0);
    glTranslatef(v.m_translation[0], v.m_translation[1], v.m_translation[2]);
    // Same rotation as the scene, from the degree factor the pick draw has always used.
    const double f = 0.0174532922222 * 57.29577951308232;
    glRotated(v.m_xRotation * f, 1, 0, 0);
    glRotated(v.m_yRotation * f, 0, 1, 0);
    glScalef(v.m_zoom, v.m_zoom, v.m_zoom);
    glDisable(GL_LIGHTING);
    glColor3f(0.7f, 0.7f, 0.7f);
    for (std::size_t n = 0; n < pickable.size(); ++n) {
        glPushMatrix();
        // Names are n + 1 so that 0, pushed after glInitNames, means no entity.
        glLoadName(static_cast<GLuint>(n + 1));
        // Only the shade, mesh and profile drawings are hit-tested, under the same switches as the
        // scene; with all three off nothing can be picked.
        if (v.m_bShading) {
            SetLights();
            pickable[n]->drawShade();
            glDisable(GL_LIGHTING);
        }
        if (v.m_bMesh) pickable[n]->drawMesh();
        if (v.m_bProfile) pickable[n]->drawProfile();
        glPopMatrix();
    }
    glPopMatrix();
    glFlush();

    // Leaving select mode returns the hit count, or -1 when the buffer overflowed; the loop then
    // does not run and null is returned.
    const GLint hits = glRenderMode(GL_RENDER);
    GLuint best = 0;
    GLuint bestDepth = 0;
    bool found = false;
    // Records: name count, min depth, max depth, names. A full buffer gives -1 hits.
    for (GLint h = 0, at = 0; h < hits && at + 3 <= static_cast<GLint>(buffer.size()); ++h) {
        const GLuint names = buffer[at];
        if (at + 3 + static_cast<GLint>(names) > static_cast<GLint>(buffer.size())) break;
        // The record with the smallest depth wins, and its last name identifies the entity.
        const GLuint d = std::min(buffer[at + 1], buffer[at + 2]);
        if (names > 0 && (!found || d < bestDepth)) {
            best = buffer[at + 3 + names - 1];
            bestDepth = d;
            found = true;
        }
        at += 3 + static_cast<GLint>(names);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // A name outside 1 to pickable.size() gives null.
    if (!found || best == 0 || best > pickable.size()) return nullptr;
    return pickable[best - 1];
}

}  // namespace ZolcoreRenderer
