#pragma once
// Drawing of one CZolcoreView into the current OpenGL context: projection, scene order, lights,
// axis arrows, markers, the four cached display lists, rubber bands and selection-mode picking.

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

// Context must be current. Only entities of pick kind 100 take part; the nearest hit wins.
GLEntity* PickEntity(CZolcoreView& view, double x, double y);

}  // namespace ZolcoreRenderer
