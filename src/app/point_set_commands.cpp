/*
 * Frame commands for point sets and the layered-depth solid, attached by RegisterPointSetCommands.
 * Most act on the document's last body or on both model slots, then redraw. The LDI import
 * discards every model, reads the .LDN file into a solid the frame owns, and converts it at once
 * into point-set bodies through OnLdnToKMesh. After moving or re-orienting the last model,
 * FinishPointCommand redraws the view that shows it.
 */
#include "app/point_set_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/main_frame.h"
#include "io/database_files.h"
#include "mesh/mesh_patch.h"
#include "pointset/ldi_solid.h"
#include "pointset/point_set_commands.h"

namespace {

const FileDialogRequest kLdnDialog{FileDialogKind::Open, ".LDN", "LDN files(*.ldn)|*.ldn||",
                                   "LDI Files Import"};

// Redraw after a command that moved or re-oriented the last model, in the view that shows it:
// the right one when two models are loaded.
void FinishPointCommand(CMainFrame& frame) {
    Host& host = frame.GetHost();
    const int view = frame.LastModelView();
    host.UpdateAllViews();
    // After the zoom is posted, the display lists are invalidated so the changed geometry is
    // rebuilt instead of being drawn from the old lists.
    host.PostCommandToView(view, ID_VIEW_ZOOM_ALL);
    frame.View(view).InvalidateDisplayLists();
    frame.View(view).Refresh();
}

// No model: nothing to do, and saying so would only interrupt.
void OnFindNormals(CMainFrame& frame) {
    KBody* body = frame.GetDocument().LastBody();
    if (!body) return;
    WaitCursor wait(frame.GetHost());
    // A false return from EstimateNormals skips the redraw.
    if (!EstimateNormals(body->m_pPatch)) return;
    FinishPointCommand(frame);
}

void OnShiftToOrigin(CMainFrame& frame) {
    KBody* body = frame.GetDocument().LastBody();
    if (!body || !ShiftToOrigin(body->m_pPatch)) return;
    FinishPointCommand(frame);
}

void OnAdjustOrientation(CMainFrame& frame) {
    for (int model = 0; model < 2; ++model) {
        KMeshPatch* mesh = frame.ModelMesh(model);
        if (!mesh) continue;
        CZolcoreView& view = frame.View(model);
        {
            WaitCursor wait(frame.GetHost());
            // The view's accumulated rotation is baked into the mesh itself.
            RotateModel(mesh, view.m_yRotation, view.m_xRotation);
            view.InvalidateDisplayLists();
            view.Refresh();
        }
        // The angles are zeroed afterwards, or the view would rotate the already rotated mesh a
        // second time.
        view.m_xRotation = 0.0f;
        view.m_yRotation = 0.0f;
    }
}

void OnLdnToKMesh(CMainFrame& frame) {
    CKelvarinoDoc& doc = frame.GetDocument();
    if (!doc.m_pSolidBody) return;
    // ConvertToPointSet fills the document's entity list from the solid.
    ConvertToPointSet(doc.m_pSolidBody, doc.m_entityList);
    CZolcoreView& view = frame.View(0);
    int counter = 1;
    for (auto& body : doc.m_entityList) {
        auto& shown = view.m_displayList;
        // Bodies already on display are not added again, so repeating the command does not
        // duplicate them; every body is renumbered 1, 2, … in list order.
        if (std::find(shown.begin(), shown.end(), body.get()) == shown.end()) view.AddDisplayObj(body.get());
        body->m_pPatch->m_nModel = counter++;
    }
    Host& host = frame.GetHost();
    host.UpdateAllViews();
    host.PostCommandToView(0, ID_VIEW_ZOOM_ALL);
    view.InvalidateDisplayLists();
    view.Refresh();
}

void OnImportLDI(CMainFrame& frame) {
    Host& host = frame.GetHost();
    std::string path;
    if (!host.AskFileName(kLdnDialog, path)) return;
    WaitCursor wait(host);
    CKelvarinoDoc& doc = frame.GetDocument();
    // DiscardModels runs before the new solid exists, because it deletes the previous solid along
    // with the bodies.
    frame.DiscardModels();
    auto& holder = frame.m_pSolidBodyOwned;
    holder = std::make_unique<LDISolidBody>();
    // A file that is refused leaves an empty solid: shown as nothing, converted to no nodes.
    ReadLDN(path.c_str(), holder.get());
    frame.View(0).AddDisplayObj(holder.get());
    // The document holds a plain pointer only; the solid stays owned by the frame's holder.
    doc.m_pSolidBody = holder.get();
    char text[64];
    std::snprintf(text, sizeof text, "Verts: %lld", GetSampleCount(holder.get()));
    host.SetStatusPaneText(4, text);
    // The solid is converted to point-set bodies straight away, as the LDN -> KMesh command would
    // do.
    OnLdnToKMesh(frame);
}

void OnImportDatabase(CMainFrame& frame) {
    WaitCursor wait(frame.GetHost());
    // Loads from the relative path "data".
    frame.m_database.Load("data");
}

}  // namespace

void RegisterPointSetCommands(CMainFrame& frame, CommandTable& table) {
    table.SetHandler(ID_EDIT_FIND_NORMALS, [&frame](int) { OnFindNormals(frame); });
    table.SetHandler(ID_EDIT_SHIFT_TO_ORIGIN, [&frame](int) { OnShiftToOrigin(frame); });
    table.SetHandler(ID_EDIT_ADJUST_ORIENTATION, [&frame](int) { OnAdjustOrientation(frame); });
    table.SetHandler(ID_EDIT_LDN_TO_KMESH, [&frame](int) { OnLdnToKMesh(frame); });
    table.SetHandler(ID_IMPORT_LDI, [&frame](int) { OnImportLDI(frame); });
    table.SetHandler(ID_IMPORT_DATABASE, [&frame](int) { OnImportDatabase(frame); });
}
