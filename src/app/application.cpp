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
    CZolcoreView* views[2] = {&m_view1, &m_view2};
    RegisterViewCommands(m_commands, m_doc, views);
    SetUserNotifyHandler([&host](const std::string& text) { host.ShowMessageBox(text); });
}

CKelvarinoApp::~CKelvarinoApp() { SetUserNotifyHandler(nullptr); }
