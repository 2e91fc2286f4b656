#pragma once
// The application object: one document, the two model views, the frame and the command table,
// wired together over a host. While it exists, user notifications of the core go to the host's
// message box.

#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/document.h"
#include "app/host.h"
#include "app/main_frame.h"
#include "app/zolcore_view.h"

class CKelvarinoApp {
public:
    // unitFile: the display unit file, normally "unit.ini" in the working directory.
    explicit CKelvarinoApp(Host& host, const char* unitFile = "unit.ini");
    ~CKelvarinoApp();
    CKelvarinoApp(const CKelvarinoApp&) = delete;
    CKelvarinoApp& operator=(const CKelvarinoApp&) = delete;

    Host& m_host;
    CKelvarinoDoc m_doc;
    CZolcoreView m_view1;
    CZolcoreView m_view2;
    CMainFrame m_frame;
    CommandTable m_commands;

    // While the frame is busy (a long command runs and the window takes input), only the commands
    // it lists as harmless run; imports, exports and Find Normals show their progress.
    bool Execute(int id, int view = -1);
    bool IsEnabled(int id) const {
        return m_commands.IsEnabled(id) && (!m_frame.IsBusy() || CMainFrame::AvailableWhileBusy(id));
    }
    void DropFiles(const std::vector<std::string>& paths) { m_frame.DropFiles(paths); }
};
