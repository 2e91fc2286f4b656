#include "app/select_commands.h"

#include <memory>

#include "app/main_frame.h"
#include "view/selection_tools.h"

namespace {

// The view that shows a body: its own for the models of the OBJ import; the view of model 1 for
// the single body of a replacing import, which has none.
CZolcoreView& BodyView(CMainFrame& frame, KBody* body) {
    if (body->m_pView == &frame.View(1)) return frame.View(1);
    return frame.View(0);
}

template <class Tool>
void InstallPerBody(CMainFrame& frame) {
    CKelvarinoDoc& doc = frame.GetDocument();
    if (doc.m_entityList.empty()) return;
    frame.m_featurePointState = 2;
    for (auto& body : doc.m_entityList) {
        CZolcoreView& view = BodyView(frame, body.get());
        // The old tool goes first: a select tool takes its entities out of the view as it dies.
        view.RemoveMouseTool();
        view.SetMouseTool(std::make_unique<Tool>(&view, body->m_pPatch));
    }
}

void OnSelectCluster(CMainFrame& frame) {
    CZolcoreView& view = frame.View(0);
    for (auto& body : frame.GetDocument().m_entityList) {
        view.RemoveMouseTool();
        view.SetMouseTool(std::make_unique<SelectClusterTool>(&view, body->m_pPatch));
    }
}

void OnBlending(CMainFrame& frame) {
    KMeshPatch* mesh = frame.ModelMesh(0);
    if (!mesh) return;
    CZolcoreView& view = frame.View(0);
    view.RemoveMouseTool();
    view.SetMouseTool(std::make_unique<BRV_SpecifyHideTool>(&view, mesh));
}

}  // namespace

void RegisterSelectCommands(CMainFrame& frame, CommandTable& table) {
    table.SetHandler(ID_SELECT_NODE, [&frame](int) { InstallPerBody<SelectNodeTool>(frame); });
    table.SetHandler(ID_SELECT_FACE_NODE,
                     [&frame](int) { InstallPerBody<BRV_AddSubdivisionCurveTool>(frame); });
    table.SetHandler(ID_SELECT_CLUSTER, [&frame](int) { OnSelectCluster(frame); });
    table.SetHandler(ID_CROSSPARAM_BLENDING, [&frame](int) { OnBlending(frame); });
}
