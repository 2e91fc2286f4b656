#pragma once
// Host: everything the application layer asks of the screen. The desktop program implements it
// with widgets; HeadlessHost answers from prepared data for the command-line tool and the tests.
// Views are named by the model they show: 0 for model 1 (left), 1 for model 2 (right).

#include <string>

enum class FileDialogKind {
    Open,  // the file must exist
    Save,  // asks before overwriting
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string defaultExtension;  // ".obj": added when the chosen name has no extension
    std::string filter;            // "OBJ files(*.obj)|*.obj||"
    std::string title;             // "OBJ Files Import"
};

class Host {
public:
    virtual ~Host() = default;

    virtual void ShowMessageBox(const std::string& text) = 0;  // modal, OK button
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // False when the user cancels; path is the chosen file otherwise.
    virtual bool AskFileName(const FileDialogRequest& request, std::string& path) = 0;
    // Pane 0 is the message line, 1-3 the cursor coordinates, 4 the counts.
    virtual void SetStatusPaneText(int pane, const std::string& text) = 0;
    virtual void UpdateAllViews() = 0;  // repaint later, through the platform's update mechanism
    virtual void RedrawViewNow(int view) = 0;
    // Repaint one view later; requests made before the next paint are merged into one.
    virtual void UpdateView(int /*view*/) { UpdateAllViews(); }
    virtual void PostCommandToView(int view, int commandId) = 0;  // runs after the current command
    virtual void ActivatePane(int view) = 0;
    // The main window's title; hosts without a window ignore it.
    virtual void SetWindowTitle(const std::string& /*title*/) {}
    // A long command (a method run, an import, an export) begins: the desktop shows a progress
    // bar (with a Cancel button when cancellable) and disables what would change the models.
    // Every Begin is followed by one End.
    virtual void BeginProgress(const std::string& /*title*/, bool /*cancellable*/) {}
    // The running command's stage and its fraction done (0 to 1, or -1 when unknown). The desktop
    // shows them and lets the window repaint and take input meanwhile. False: the user asked to
    // stop (hosts without a user never ask).
    virtual bool Progress(const std::string& /*stage*/, double /*fraction*/) { return true; }
    virtual void EndProgress() {}
};

// Wait cursor for the lifetime of the object.
class WaitCursor {
public:
    explicit WaitCursor(Host& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~WaitCursor() { m_host.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Host& m_host;
};
