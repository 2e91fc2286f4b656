/*
 * Builds the application from its parts and sends commands through one table. The member
 * initialisers run in declaration order (host, document, both views, frame, table), so the frame
 * is built from a document and views that already exist. The table's callback reads the frame's
 * active view only later, when a view command runs. Every feature then registers its handlers on
 * that table. Execute checks enablement first, then wraps the commands LongCommandTitle names in a
 * busy scope for their run.
 */
#include "app/application.h"

#include "app/blend.h"
#include "app/blend_export.h"
#include "app/distortion_view.h"
#include "app/feature_point_check_command.h"
#include "app/map_export.h"
#include "app/file_commands.h"
#include "app/point_set_commands.h"
#include "app/select_commands.h"
#include "kernel/console.h"
#include "view/view_commands.h"

CKelvarinoApp::CKelvarinoApp(Host& host, const char* unitFile)
    : m_host(host),
      m_doc(unitFile),
      m_view1(host, 0),
      m_view2(host, 1),
      m_frame(host, m_doc, m_view1, m_view2),
      m_commands([this] { return m_frame.m_nActiveView; }) {
    m_frame.RegisterCommands(m_commands);
    RegisterFileCommands(m_frame, m_commands);
    RegisterBlendCommands(m_frame, m_commands);
    RegisterMapCommands(m_frame, m_commands);
    RegisterBlendExportCommands(m_frame, m_commands);
    RegisterDistortionCommands(m_frame, m_commands);
    RegisterFeaturePointCheckCommands(m_frame, m_commands);
    RegisterPointSetCommands(m_frame, m_commands);
    RegisterSelectCommands(m_frame, m_commands);
    // The pair is in the order of the view numbers given at construction, 0 then 1.
    CZolcoreView* views[2] = {&m_view1, &m_view2};
    RegisterViewCommands(m_commands, m_doc, views);
    // The lambda keeps a reference to host, so the destructor clears this handler again.
    SetUserNotifyHandler([&host](const std::string& text) { host.ShowMessageBox(text); });
}

// Cleared so that core notifications raised after the application is gone never reach the captured
// host reference.
CKelvarinoApp::~CKelvarinoApp() { SetUserNotifyHandler(nullptr); }

namespace {

// Commands that may take long enough on big models for the user to wonder: they run busy, with
// the stages they report on a progress bar.
const char* LongCommandTitle(int id) {
    // Ids that share a title fall through to one return; any id not listed gets null and runs
    // without a busy scope.
    switch (id) {
        case ID_IMPORT_OBJ:
        case ID_IMPORT_OFF:
        case ID_IMPORT_ASC:
        case ID_IMPORT_BSF:
        case ID_IMPORT_PWN:
        case ID_IMPORT_BINARY:
        case ID_IMPORT_LDI:
            return "Import";
        case ID_EXPORT_OBJ:
        case ID_EXPORT_FINAL_RESULT:
        case ID_EXPORT_MAP:
        case ID_EXPORT_BLEND:
        case ID_EXPORT_PLY:
        case ID_EXPORT_PWN:
            return "Export";
        case ID_EDIT_FIND_NORMALS:
        case ID_EDIT_FIND_NORMALS_MDPE:
            return "Find Normals";
        case ID_VIEW_MAP_DISTORTION:
            return "Map distortion";
        default:
            return nullptr;
    }
}

}  // namespace

bool CKelvarinoApp::Execute(int id, int view) {
    // Covers both an unknown or handler-less id and a command the busy frame does not allow;
    // nothing runs and the caller gets false.
    if (!IsEnabled(id)) return false;
    if (const char* title = LongCommandTitle(id)) {
        // As a local, the scope lasts for the handler's whole run and ends when Execute returns.
        CMainFrame::BusyScope busy(m_frame, title, false);
        return m_commands.Execute(id, view);
    }
    return m_commands.Execute(id, view);
}
