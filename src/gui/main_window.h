#pragma once
// The main window: menus, toolbar, accelerator and status bar over the command table; the
// control strip above the two model views; the console pane; dropped files; recent files.
// It is the host of the application layer.

#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/host.h"

class QAction;
class QDialog;
class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class CKelvarinoView;
class ConsoleMirror;

class CMainFrameWindow : public QMainWindow, public Host {
    Q_OBJECT
public:
    struct Options {
        bool mirrorConsole = true;       // redirect standard output into the console pane
        bool quietMessageBoxes = false;  // print message boxes instead of waiting for a click
        const char* unitFile = "unit.ini";
    };
    explicit CMainFrameWindow(const Options& options);
    CMainFrameWindow() : CMainFrameWindow(Options{}) {}
    ~CMainFrameWindow() override;

    CKelvarinoApp& App() { return *m_app; }
    CKelvarinoView* View(int model) const { return m_views[model == 1 ? 1 : 0]; }
    QAction* Action(int id) const;               // the menu and toolbar action of a command id
    QMenu* TopMenu(const QString& title) const;  // by title without '&'
    QWidget* ControlStrip() const { return m_controlStrip; }
    QPlainTextEdit* Console() const { return m_console; }
    QDockWidget* ConsoleDock() const { return m_consoleDock; }
    QLabel* StatusPane(int pane) const { return m_panes[pane]; }
    QStringList RecentFiles() const;

    // Executes a command the way a menu click does, then refreshes enabled and checked states.
    bool RunCommand(int id);
    // Files handled as if dropped on the window, in order.
    void OpenFiles(const QStringList& paths);
    // Enabled and checked state of every action from the command table and the active view.
    void UpdateCommandUI();

    // Host
    void ShowMessageBox(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool AskFileName(const FileDialogRequest& request, std::string& path) override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    void UpdateAllViews() override;
    void RedrawViewNow(int view) override;
    void UpdateView(int view) override;
    void PostCommandToView(int view, int commandId) override;
    void ActivatePane(int view) override;
    void SetWindowTitle(const std::string& title) override;
    void BeginProgress(const std::string& title, bool cancellable) override;
    bool Progress(const std::string& stage, double fraction) override;
    void EndProgress() override;

    // The progress bar and Cancel button of the status bar (hidden unless a long command runs).
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    // Asks the running command to stop at its next safe point (Esc and the Cancel button do).
    void RequestCancel();

    static const char* kSettingsKey;  // organisation under which the recent-file list is kept

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildClientArea();
    void BuildMenus();
    QAction* SettingEntry(const QString& text, const char* objectName, const QString& key, bool& target);
    void AddMapRefinementEntry();
    void AddTransferAttributesEntry();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildConsole(bool mirror);
    void RegisterPlatformCommands();
    QAction* MakeAction(int id);
    void AddToRecent(const QStringList& paths);
    void RebuildRecentMenu();
    void ShowAbout();
    void ShowLegend();

    Options m_options;
    std::unique_ptr<CKelvarinoApp> m_app;
    CKelvarinoView* m_views[2] = {nullptr, nullptr};
    QSplitter* m_wndSplitter = nullptr;
    QSplitter* m_wndViewSplitter = nullptr;
    QWidget* m_controlStrip = nullptr;
    QLabel* m_panes[5] = {};
    QDockWidget* m_consoleDock = nullptr;
    QPlainTextEdit* m_console = nullptr;
    std::unique_ptr<ConsoleMirror> m_mirror;
    QMenu* m_recentMenu = nullptr;
    QAction* m_recentPlaceholder = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QMenu*> m_topMenus;
    QToolBar* m_toolBar = nullptr;
    QDialog* m_legend = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    // State of the long command that runs, if any.
    bool m_inProgress = false;
    bool m_cancellable = false;
    bool m_cancelRequested = false;
    bool m_closeWhenDone = false;  // the window was closed during the command
    QString m_statusBefore;        // the message line before the command's stages replaced it
};
