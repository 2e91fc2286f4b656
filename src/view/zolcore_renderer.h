#pragma once
// Drawing of one CZolcoreView into the current OpenGL context: projection, scene order, lights,
// axis arrows, markers, the four cached display lists, rubber bands and selection-mode picking.

#include <vector>

class CZolcoreView;
class GLEntity;

namespace ZolcoreRenderer {

// Draws a text at the current raster position; installed by the desktop program (a bitmap font
// needs the windowing side). Without one, marker numbers are not drawn.
using TextDrawer = void (*)(const char* text);
void SetTextDrawer(TextDrawer drawer);

// Allocates the view's four display list names in the current context (once per context).
void CreateDisplayLists(CZolcoreView& view);
void DeleteDisplayLists(CZolcoreView& view);

// The whole frame: clear, projection, scene (what Refresh draws before swapping).
void Paint(CZolcoreView& view);
void SetProjection(CZolcoreView& view);
void DrawScene(CZolcoreView& view);
void SetLights();
void DrawAxis(CZolcoreView& view);
void DrawDisplayObjects(CZolcoreView& view);
void DrawText3D(const char* text, double x, double y, double z);
// The feature point numbers (Feature Point Index) over the scene; needs the matrices the scene
// saved.
void DrawMarkerNumbers(CZolcoreView& view);
// The view's colour legend (m_legend) over the scene, when it has a title.
void DrawColorLegend(CZolcoreView& view);

// A rectangle in window pixels, y down.
struct LabelBox {
    double x0, y0, x1, y1;
    bool Overlaps(const LabelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
// Where the number of each marker goes (markers: the markers' squares, widths: the numbers'
// widths): at a corner of its marker, the first of upper right, lower right, upper left, lower
// left that covers no marker and no number placed before; the upper right when none is free.
std::vector<LabelBox> PlaceMarkerLabels(const std::vector<LabelBox>& markers, const std::vector<double>& widths,
                                        double height);

// Context must be current. Only entities of pick kind 100 take part; the nearest hit wins.
GLEntity* PickEntity(CZolcoreView& view, double x, double y);

}  // namespace ZolcoreRenderer
