/*
 * Wires the view menu commands into the command table, where each handler receives a view number
 * and acts on the matching one of the two views. Presets, camera tools and zooms are listed in
 * small tables so one loop registers each group. The display switches share one handler body
 * through ToggleFlag, which ViewCommandCheck also reads, so each switch's handler and check mark
 * stay in step.
 */
#include "view/view_commands.h"

#include <memory>
#include <string>

#include "app/host.h"

#include "app/command_table.h"
#include "app/document.h"
#include "app/zolcore_view.h"
#include "mesh/mesh_patch.h"
#include "view/camera_tool.h"

namespace {

// The view switch a toggle flips; null for commands that are not toggles.
int* ToggleFlag(CZolcoreView& v, int id) {
    switch (id) {
        case ID_VIEW_GLOBAL_AXIS:
            return &v.m_bShowAxis;
        case ID_VIEW_SHADING:
            return &v.m_bShading;
        case ID_VIEW_PROFILE:
            return &v.m_bProfile;
        case ID_VIEW_MESH:
            return &v.m_bMesh;
        case ID_VIEW_NODE:
            return &v.m_bNode;
        case ID_VIEW_NORMAL:
            return &v.m_bNormal;
        case ID_VIEW_EDGE_NODE:
            return &v.m_bEdgeNode;
        case ID_VIEW_FEATURE_POINTS:
            return &v.m_bFeaturePoints;
        case ID_VIEW_FEATURE_INDEX:
            return &v.m_bFeatureIndex;
        case ID_VIEW_BASE_DOMAIN:
            return &v.m_bShowBaseDomain;
        default:
            return nullptr;
    }
}

}  // namespace

void RegisterViewCommands(CommandTable& table, CKelvarinoDoc& doc, CZolcoreView* views[2]) {
    CZolcoreView* v1 = views[0];
    CZolcoreView* v2 = views[1];
    // The handler captures both view pointers and fn by value, so it outlives this call; view
    // number 1 picks views[1] and any other number picks views[0].
    auto on = [&table, v1, v2](int id, auto fn) {
        table.SetHandler(id, [v1, v2, fn](int view) { fn(view == 1 ? *v2 : *v1); });
    };
    const struct {
        int id, direction;
    } presets[] = {
        {ID_VIEW_ISOMETRIC, 6}, {ID_VIEW_BACK_ISOMETRIC, 7}, {ID_VIEW_FRONT, 0}, {ID_VIEW_BACK, 3},
        {ID_VIEW_TOP, 4},       {ID_VIEW_BOTTOM, 5},         {ID_VIEW_LEFT, 1},  {ID_VIEW_RIGHT, 2}};
    for (const auto& p : presets) {
        const int k = p.direction;
        on(p.id, [k](CZolcoreView& v) { v.SetViewDirection(k); });
    }
    const struct {
        int id, mode;
    } tools[] = {{ID_VIEW_ORBIT_PAN, CameraTool::ORBIT_PAN},
                 {ID_VIEW_ZOOM_WINDOW, CameraTool::ZOOM_WINDOW},
                 {ID_VIEW_DYNAMIC_ZOOM, CameraTool::DYNAMIC_ZOOM}};
    for (const auto& t : tools) {
        const int mode = t.mode;
        on(t.id, [mode](CZolcoreView& v) { v.SetMouseTool(std::make_unique<CameraTool>(&v, mode)); });
    }
    on(ID_VIEW_ZOOM_IN, [](CZolcoreView& v) {
        // Zoom in and zoom out are not inverse steps: one of each leaves 1.5 x 0.75 = 1.125 times
        // the zoom.
        v.SetZoom(v.m_zoom * 1.5f);
        v.Refresh();
    });
    on(ID_VIEW_ZOOM_OUT, [](CZolcoreView& v) {
        v.SetZoom(v.m_zoom * 0.75f);
        v.Refresh();
    });
    on(ID_VIEW_ZOOM_ALL, [](CZolcoreView& v) { v.ZoomAll(); });
    for (int id :
         {ID_VIEW_GLOBAL_AXIS, ID_VIEW_SHADING, ID_VIEW_PROFILE, ID_VIEW_MESH, ID_VIEW_NODE, ID_VIEW_NORMAL,
          ID_VIEW_EDGE_NODE, ID_VIEW_FEATURE_POINTS, ID_VIEW_FEATURE_INDEX, ID_VIEW_BASE_DOMAIN}) {
        on(id, [id](CZolcoreView& v) {
            // Every id in the list has a case in ToggleFlag, so flag is never null here.
            int* flag = ToggleFlag(v, id);
            *flag = !*flag;
            v.Refresh();
        });
    }
    on(ID_VIEW_LIGHT, [](CZolcoreView& v) {
        v.m_bLight = !v.m_bLight;
        // A plain key switches it: say what happened.
        v.GetHost().SetStatusPaneText(0, std::string(v.m_bLight ? "Light on" : "Light off") + " in the view of model " +
                                             std::to_string(v.GetViewIndex() + 1) + " (key L)");
        v.Refresh();
    });
    // doc is captured by reference, so the document must outlive the table's handlers.
    on(ID_VIEW_SEED, [&doc](CZolcoreView& v) {
        doc.m_bShowSeed = !doc.m_bShowSeed;
        // The document's switch is copied to every body's patch, so all bodies follow one setting.
        for (auto& body : doc.m_entityList) body->m_pPatch->m_bShowSeeds = doc.m_bShowSeed;
        // What the bodies draw changed, in both views.
        v.InvalidateDisplayLists();
        for (auto& body : doc.m_entityList)
            if (body->m_pView) body->m_pView->InvalidateDisplayLists();
        v.Refresh();
    });
}

int ViewCommandCheck(const CZolcoreView& view, int id) {
    // Light has no case in ToggleFlag, so its check mark is read directly.
    if (id == ID_VIEW_LIGHT) return view.m_bLight ? 1 : 0;
    // The const_cast serves only ToggleFlag's signature; the flag is read here and never written.
    int* flag = ToggleFlag(const_cast<CZolcoreView&>(view), id);
    return flag ? (*flag ? 1 : 0) : -1;
}
