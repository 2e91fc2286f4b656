/*
 * The main window of the program: it holds a CKelvarinoApp, a control strip above two
 * CKelvarinoView widgets bound to the app's m_view1 and m_view2, a console dock, menus, a toolbar
 * and five status panes. Every command id gets one cached QAction; triggering it calls RunCommand,
 * which executes the id in the app and then refreshes every action's enabled and checked state
 * through UpdateCommandUI. The window also serves the app as its host: message boxes, file
 * dialogs, status text, view repaints and deferred commands. Long commands bracket their work with
 * BeginProgress and EndProgress, calling Progress in between, which pumps events and reports
 * cancellation. Switches, the last folder and the recent-file list persist in QSettings.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "gui/console_mirror.h"
#include "gui/control_panel.h"
#include "gui/kelvarino_view.h"
#include "view/view_commands.h"

// Passed as the organisation to every QSettings here, always with the application name
// "Kelvarino".
const char* CMainFrameWindow::kSettingsKey = "Local AppWizard-Generated Applications";

namespace {

// The recent list is stored as File1 to File4 under "Recent File List".
constexpr int kRecentMax = 4;
// Initial height in pixels of the control strip in the vertical splitter.
constexpr int kControlStripHeight = 40;

// Menus in order; 0 is a separator, -1 the recent-file block.
struct MenuLayout {
    const char* title;
    // A group with a null title is added straight into the top menu; a titled group becomes a
    // submenu.
    std::vector<std::pair<const char*, std::vector<int>>> groups;  // submenu title (or null) and entries
};

const std::vector<MenuLayout>& Layout() {
    // Built once on first call and shared afterwards.
    static const std::vector<MenuLayout> layout = {
        {"&File",
         {{"Import",
           {ID_IMPORT_LDI, ID_IMPORT_OFF, ID_IMPORT_OBJ, ID_IMPORT_ASC, ID_IMPORT_BSF, ID_IMPORT_PWN,
            ID_IMPORT_BINARY, ID_IMPORT_SEED_NORMALS, ID_IMPORT_DATABASE, ID_IMPORT_FEATURE_POINTS}},
          {"Export",
           {ID_EXPORT_PWN, ID_EXPORT_OBJ, ID_EXPORT_PLY, ID_EXPORT_FEATURE_POINTS, ID_EXPORT_FINAL_RESULT,
            ID_EXPORT_MAP, ID_EXPORT_BLEND, ID_EXPORT_MORPHING, ID_EXPORT_MODEL1, ID_EXPORT_MODEL2}},
          {nullptr, {0, -1, 0, ID_APP_EXIT}}}},
        {"&Edit",
         {{nullptr,
           {ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_LDN_TO_KMESH, ID_EDIT_FIND_NORMALS, ID_EDIT_FIX_NORMALS, ID_EDIT_SHIFT_TO_ORIGIN,
            ID_EDIT_FIND_NORMALS_MDPE, ID_EDIT_ADJUST_ORIENTATION}}}},
        {"Cross-Parameterization",
         {{nullptr,
           {ID_CROSSPARAM_CLUSTERING, ID_CROSSPARAM_ORIGINAL, ID_CROSSPARAM_CLEAR, 0, ID_CROSSPARAM_BLENDING,
            ID_CROSSPARAM_ALIGN, ID_CROSSPARAM_CHECK, 0, ID_VIEW_EDGE_NODE, ID_VIEW_FEATURE_POINTS,
            ID_VIEW_FEATURE_INDEX, ID_VIEW_BASE_DOMAIN}}}},
        {"&View",
         {{nullptr,
           {ID_VIEW_TOOLBAR,
            ID_VIEW_STATUS_BAR,
            0,
            ID_VIEW_ISOMETRIC,
            ID_VIEW_BACK_ISOMETRIC,
            ID_VIEW_FRONT,
            ID_VIEW_BACK,
            ID_VIEW_TOP,
            ID_VIEW_BOTTOM,
            ID_VIEW_LEFT,
            ID_VIEW_RIGHT,
            0,
            ID_VIEW_ORBIT_PAN,
            ID_VIEW_ZOOM_WINDOW,
            ID_VIEW_DYNAMIC_ZOOM,
            ID_VIEW_ZOOM_IN,
            ID_VIEW_ZOOM_OUT,
            ID_VIEW_ZOOM_ALL,
            0,
            ID_VIEW_SHADING,
            ID_VIEW_PROFILE,
            ID_VIEW_MESH,
            ID_VIEW_NODE,
            ID_VIEW_NORMAL,
            ID_VIEW_SEED,
            0,
            ID_VIEW_GLOBAL_AXIS,
            ID_VIEW_POLY_COUNT,
            ID_VIEW_LIGHT,
            0,
            ID_NEXT_PANE,
            ID_PREV_PANE,
            ID_VIEW_CONSOLE,
            ID_VIEW_MAP_DISTORTION}}}},
        {"Select", {{nullptr, {ID_SELECT_NODE, ID_SELECT_FACE_NODE, ID_SELECT_CLUSTER}}}},
        {"&Help", {{nullptr, {ID_APP_ABOUT, 0, ID_HELP_MODEL_INFO, ID_HELP_LEGEND}}}},
    };
    return layout;
}

const std::map<int, const char*>& ToolbarIcons() {
    // Icon names resolve to ":/icons/<name>.png" in MakeAction; ids not listed here get no icon.
    static const std::map<int, const char*> icons = {
        {ID_VIEW_TOP, "view_top"},
        {ID_VIEW_BOTTOM, "view_bottom"},
        {ID_VIEW_FRONT, "view_front"},
        {ID_VIEW_BACK, "view_back"},
        {ID_VIEW_LEFT, "view_left"},
        {ID_VIEW_RIGHT, "view_right"},
        {ID_VIEW_ISOMETRIC, "view_isometric"},
        {ID_VIEW_DYNAMIC_ZOOM, "zoom_dynamic"},
        {ID_VIEW_ZOOM_IN, "zoom_in"},
        {ID_VIEW_ZOOM_OUT, "zoom_out"},
        {ID_VIEW_ZOOM_ALL, "zoom_all"},
        {ID_VIEW_ZOOM_WINDOW, "zoom_window"},
        {ID_VIEW_ORBIT_PAN, "orbit_pan"},
        {ID_VIEW_GLOBAL_AXIS, "global_axis"},
        {ID_VIEW_SHADING, "shading"},
        {ID_VIEW_PROFILE, "profile"},
        {ID_VIEW_MESH, "mesh"},
        {ID_VIEW_NODE, "node"},
        {ID_VIEW_NORMAL, "normal"},
    };
    return icons;
}

// "OBJ files(*.obj)|*.obj||" -> "OBJ files(*.obj)"; one Qt filter per description.
QStringList QtFilters(const std::string& filter) {
    // "OBJ files(*.obj)|*.obj|All(*.*)|*.*||" splits into six parts; indexes 0, 2 and 4 are
    // descriptions, and index 4 is empty and dropped, leaving two filters whose patterns Qt reads
    // from the parentheses.
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) out << parts[i];
    return out;
}

constexpr const char* kAlignSetting = "Morph/AlignByFeaturePoints";
constexpr const char* kFolderSetting = "Dialogs/LastFolder";

// What the colours in the views stand for.
constexpr const char* kLegend =
    "<table cellspacing=6>"
    "<tr><td style='color:#33ff00'>&#9679;</td><td>feature point markers (green); their numbers in blue "
    "with a white rim (Feature Point Index)</td></tr>"
    "<tr><td style='color:#0000ff'>&#9472;&#9472;</td><td>base-domain curves: the paths that cut both models "
    "into matching patches</td></tr>"
    "<tr><td style='color:#ff0000'>&#9472;&#9472;</td><td>base-domain curves the method marked (red)</td></tr>"
    "<tr><td style='color:#8080ff'>&#9632;</td><td>patch colours: each patch of model 1 has the colour of its "
    "partner on model 2</td></tr>"
    "<tr><td style='color:#c0c0c0'>&#9632;</td><td>the surface (grey); red faces are highlighted ones</td></tr>"
    "<tr><td style='color:#808080'>&#9675;</td><td>white dots: the vertices Select &gt; Node can pick</td></tr>"
    "<tr><td style='color:#000000'>&#8226;</td><td>edge nodes: path points on edges, red when on a path "
    "(Edge Node)</td></tr>"
    "<tr><td style='color:#f08c1a'>&#9633;</td><td>orange frame: the active view, which View commands act "
    "on</td></tr></table>";

}  // namespace

CMainFrameWindow::CMainFrameWindow(const Options& options) : m_options(options) {
    Q_INIT_RESOURCE(icons);
    BuildConsole(options.mirrorConsole);
    m_app = std::make_unique<CKelvarinoApp>(*this, options.unitFile);
    setWindowTitle("Untitled - Kelvarino");
    setWindowIcon(QIcon(":/icons/kelvarino.png"));
    RegisterPlatformCommands();
    BuildMenus();
    AddMapRefinementEntry();
    AddTransferAttributesEntry();
    BuildToolBar();
    BuildStatusBar();
    BuildClientArea();
    setAcceptDrops(true);
    // The align switch is on unless a saved setting says otherwise.
    m_app->m_frame.m_bAlignMorph = QSettings(kSettingsKey, "Kelvarino").value(kAlignSetting, true).toBool();
    RebuildRecentMenu();
    UpdateCommandUI();
}

CMainFrameWindow::~CMainFrameWindow() {
    // The views refer to the application's view state; they go first.
    for (CKelvarinoView*& v : m_views) {
        // Views go before the app because each holds a reference to one of the app's view states
        // and frees display lists in it while being destroyed.
        delete v;
        v = nullptr;
    }
    m_app.reset();
    m_mirror.reset();
}

void CMainFrameWindow::BuildConsole(bool mirror) {
    m_console = new QPlainTextEdit;
    m_console->setObjectName("console");
    m_console->setReadOnly(true);
    // Past 20000 blocks the oldest lines are dropped.
    m_console->setMaximumBlockCount(20000);
    m_console->setFont(QFont("Monospace", 9));
    m_consoleDock = new QDockWidget("Console", this);
    m_consoleDock->setObjectName("consoleDock");
    m_consoleDock->setWidget(m_console);
    addDockWidget(Qt::BottomDockWidgetArea, m_consoleDock);
    resizeDocks({m_consoleDock}, {140}, Qt::Vertical);
    if (!mirror) return;
    m_mirror = std::make_unique<ConsoleMirror>();
    // A queued connection appends the text from the event loop, so lines also appear during the
    // processEvents call in Progress.
    connect(
        m_mirror.get(), &ConsoleMirror::TextArrived, m_console,
        [this](const QString& text) {
            m_console->moveCursor(QTextCursor::End);
            m_console->insertPlainText(text);
            m_console->moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
}

void CMainFrameWindow::BuildClientArea() {
    m_wndSplitter = new QSplitter(Qt::Vertical, this);
    m_wndSplitter->setObjectName("m_wndSplitter");
    m_controlStrip = new CControlPanel(*m_app);
    m_controlStrip->setObjectName("controlPanel");
    m_controlStrip->setMinimumHeight(0);
    m_wndSplitter->addWidget(m_controlStrip);
    m_wndViewSplitter = new QSplitter(Qt::Horizontal);
    m_wndViewSplitter->setObjectName("m_wndViewSplitter");
    // Index m is also the number stored in m_nActiveView for this view.
    CZolcoreView* states[2] = {&m_app->m_view1, &m_app->m_view2};
    for (int m = 0; m < 2; ++m) {
        auto* view = new CKelvarinoView(*states[m]);
        view->setObjectName(m == 0 ? "view1" : "view2");
        view->m_onActivated = [this, m] {
            // Only a change of active view refreshes the commands and repaints both views.
            if (m_app->m_frame.m_nActiveView != m) {
                m_app->m_frame.m_nActiveView = m;
                UpdateCommandUI();
                UpdateAllViews();  // the frame moves to this view
            }
        };
        view->m_isActive = [this, m] { return m_app->m_frame.m_nActiveView == m; };
        view->m_isBusy = [this] { return m_app->m_frame.IsBusy(); };
        view->m_onMouseMoved = [this](double x, double y, double z) {
            // Coordinates are divided by the document's unit scale; x 25.4 with scale 25.4 shows
            // as "X:   1.00" in pane 1, y and z in panes 2 and 3.
            const float scale = m_app->m_doc.m_unitScale;
            char text[64];
            const double v[3] = {x, y, z};
            const char* formats[3] = {"X: %6.2f", "Y: %6.2f", "Z: %6.2f"};
            for (int i = 0; i < 3; ++i) {
                std::snprintf(text, sizeof text, formats[i], v[i] / scale);
                SetStatusPaneText(i + 1, text);
            }
        };
        m_views[m] = view;
        m_wndViewSplitter->addWidget(view);
    }
    m_wndSplitter->addWidget(m_wndViewSplitter);
    m_wndSplitter->setStretchFactor(1, 1);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen 1600 is assumed; the first view then gets 780 pixels and the second 820.
    const int screenWidth = screen ? screen->geometry().width() : 1600;
    const int first = screenWidth / 2 - 20;
    m_wndViewSplitter->setSizes({first, std::max(1, screenWidth - first)});
    // The strip starts at 40 pixels and the views take the rest; stretch factor 1 gives them any
    // extra height later.
    m_wndSplitter->setSizes(
        {kControlStripHeight, std::max(1, (screen ? screen->geometry().height() : 1000))});
    setCentralWidget(m_wndSplitter);
}

QAction* CMainFrameWindow::MakeAction(int id) {
    // One action per id, shared by menus and toolbar so their states stay in step; labels come
    // from the command table or fall back to the id number.
    auto it = m_actions.find(id);
    if (it != m_actions.end()) return it->second;
    const CommandInfo* info = m_app->m_commands.Find(id);
    auto* action = new QAction(info ? QString::fromStdString(info->label) : QString::number(id), this);
    action->setData(id);
    // Besides the listed switches, an id is checkable when ViewCommandCheck reports a check state
    // (0 or more) for it on view 1.
    const bool checkable = id == ID_VIEW_TOOLBAR || id == ID_VIEW_STATUS_BAR || id == ID_VIEW_CONSOLE ||
                           id == ID_CROSSPARAM_ALIGN || id == ID_VIEW_MAP_DISTORTION ||
                           ViewCommandCheck(m_app->m_view1, id) >= 0;
    action->setCheckable(checkable);
    for (const Accelerator& a : CommandTable::Accelerators())
        if (a.id == id) action->setShortcut(QKeySequence(QString::fromLatin1(a.keys)));
    auto icon = ToolbarIcons().find(id);
    if (icon != ToolbarIcons().end()) action->setIcon(QIcon(QString(":/icons/%1.png").arg(icon->second)));
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrameWindow::BuildMenus() {
    for (const MenuLayout& menu : Layout()) {
        QMenu* top = menuBar()->addMenu(menu.title);
        m_topMenus.push_back(top);
        connect(top, &QMenu::aboutToShow, this, &CMainFrameWindow::UpdateCommandUI);
        for (const auto& [submenuTitle, entries] : menu.groups) {
            QMenu* target = top;
            if (submenuTitle) {
                target = top->addMenu(submenuTitle);
                connect(target, &QMenu::aboutToShow, this, &CMainFrameWindow::UpdateCommandUI);
            }
            for (int id : entries) {
                // 0 adds a separator; -1 marks the recent-file block with the disabled
                // ID_FILE_MRU_FILE1 placeholder, before which RebuildRecentMenu inserts entries.
                if (id == 0) {
                    target->addSeparator();
                } else if (id == -1) {
                    m_recentMenu = target;
                    m_recentPlaceholder = MakeAction(ID_FILE_MRU_FILE1);
                    target->addAction(m_recentPlaceholder);
                } else {
                    target->addAction(MakeAction(id));
                }
            }
        }
    }
}

// A checkable entry for one of the frame's switches, remembered between sessions under key (on
// at first).
QAction* CMainFrameWindow::SettingEntry(const QString& text, const char* objectName, const QString& key,
                                        bool& target) {
    // target is captured by reference, so it must outlive the action; the callers pass fields of
    // the app's frame. The saved value (on when absent) is written to target at once, and every
    // toggle saves it again.
    auto* action = new QAction(text, this);
    action->setObjectName(objectName);
    action->setCheckable(true);
    const bool on = QSettings(kSettingsKey, "Kelvarino").value(key, true).toBool();
    action->setChecked(on);
    target = on;
    connect(action, &QAction::toggled, this, [&target, key](bool checked) {
        target = checked;
        QSettings(kSettingsKey, "Kelvarino").setValue(key, checked);
    });
    return action;
}

namespace {

// Puts action into menu right after the entry after (at the end when that is missing or last).
void InsertAfter(QMenu* menu, QAction* after, QAction* action) {
    const QList<QAction*> actions = menu->actions();
    // indexOf gives -1 when after is missing; then, or when after is last, a null before-action
    // appends to the end.
    const int at = static_cast<int>(actions.indexOf(after));
    menu->insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, action);
}

}  // namespace

// Beside the two methods: whether they refine their map, and whether that refinement also starts
// from the feature-point warp.
void CMainFrameWindow::AddMapRefinementEntry() {
    QMenu* menu = TopMenu("Cross-Parameterization");
    QAction* original = Action(ID_CROSSPARAM_ORIGINAL);
    // Without the menu or the Original action the two entries are simply not added.
    if (!menu || !original) return;
    QAction* refinement =
        SettingEntry("Map refinement", "mapRefinement", "Settings/Map refinement", m_app->m_frame.m_bMapRefinement);
    InsertAfter(menu, original, refinement);
    // The warp start is a part of the refinement: greyed out while that is off.
    QAction* warp = SettingEntry("Feature-point warp start", "warpStart", "Settings/Feature-point warp start",
                                 m_app->m_frame.m_bWarpStart);
    // The warp entry follows the refinement entry's checked state, now and on every toggle.
    warp->setEnabled(refinement->isChecked());
    connect(refinement, &QAction::toggled, warp, &QAction::setEnabled);
    InsertAfter(menu, refinement, warp);
}

void CMainFrameWindow::BuildToolBar() {
    m_toolBar = addToolBar("Standard");
    m_toolBar->setObjectName("toolBar");
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    // 0 in the toolbar list is a separator; other ids reuse the menu actions.
    for (int id : CommandTable::ToolbarButtons()) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(MakeAction(id));
    }
}

void CMainFrameWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    // Pane 0 takes the stretch; panes 1 to 3 show X, Y and Z, pane 4 the vertex count.
    m_panes[0] = new QLabel("Ready");
    bar->addWidget(m_panes[0], 1);
    for (int i = 1; i <= 4; ++i) {
        m_panes[i] = new QLabel(i == 4 ? "Verts: 0" : "0.00");
        // At least the classic widths; wider when the font needs it.
        m_panes[i]->setMinimumWidth(i == 4 ? 80 : 70);
        m_panes[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(m_panes[i]);
    }
    // Beside the message line, shown while a long command runs.
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName("progressBar");
    // 0 to 1000 lets Progress show a fraction in thousandths.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setMaximumWidth(240);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    bar->addWidget(m_progressBar);
    m_cancelButton = new QPushButton("Cancel");
    m_cancelButton->setObjectName("cancelButton");
    m_cancelButton->setToolTip("Stop the run (Esc)");
    m_cancelButton->hide();
    // No taller than the panes: the status bar, and the views above it, keep their height.
    const int paneHeight = m_panes[0]->sizeHint().height();
    m_cancelButton->setMaximumHeight(paneHeight);
    m_progressBar->setMaximumHeight(paneHeight);
    connect(m_cancelButton, &QPushButton::clicked, this, &CMainFrameWindow::RequestCancel);
    bar->addWidget(m_cancelButton);
}

void CMainFrameWindow::RegisterPlatformCommands() {
    CommandTable& table = m_app->m_commands;
    // The three view switches toggle visibility; their check marks are read back from visibility
    // in UpdateCommandUI.
    table.SetHandler(ID_APP_EXIT, [this](int) { close(); });
    table.SetHandler(ID_APP_ABOUT, [this](int) { ShowAbout(); });
    table.SetHandler(ID_VIEW_TOOLBAR, [this](int) { m_toolBar->setVisible(!m_toolBar->isVisible()); });
    table.SetHandler(ID_VIEW_STATUS_BAR, [this](int) { statusBar()->setVisible(!statusBar()->isVisible()); });
    table.SetHandler(ID_VIEW_CONSOLE, [this](int) { m_consoleDock->setVisible(!m_consoleDock->isVisible()); });
    table.SetHandler(ID_HELP_LEGEND, [this](int) { ShowLegend(); });
}

void CMainFrameWindow::ShowLegend() {
    // Built once and kept; Close only hides it, so later calls show the same dialog.
    if (!m_legend) {
        m_legend = new QDialog(this);
        m_legend->setObjectName("legendDialog");
        m_legend->setWindowTitle("Legend");
        auto* layout = new QVBoxLayout(m_legend);
        auto* text = new QLabel(kLegend);
        text->setObjectName("legendText");
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        connect(buttons, &QDialogButtonBox::rejected, m_legend, &QDialog::hide);
        layout->addWidget(buttons);
    }
    // Not modal: the user keeps it open beside the views.
    m_legend->show();
    m_legend->raise();
}

// Under Final Result, which it changes: whether the result carries model 2's texture coordinates
// and normals, remembered between sessions.
void CMainFrameWindow::AddTransferAttributesEntry() {
    QMenu* file = TopMenu("File");
    QAction* finalResult = Action(ID_EXPORT_FINAL_RESULT);
    if (!file || !finalResult) return;
    QMenu* exportMenu = nullptr;
    for (QAction* a : file->actions())
        if (a->menu() && a->menu()->title().remove('&') == "Export") exportMenu = a->menu();
    if (!exportMenu) return;
    InsertAfter(exportMenu, finalResult,
                SettingEntry("Transfer attributes", "transferAttributes", "Settings/Transfer attributes",
                             m_app->m_frame.m_bTransferAttributes));
}

QAction* CMainFrameWindow::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CMainFrameWindow::TopMenu(const QString& title) const {
    for (QMenu* m : m_topMenus)
        if (m->title().remove('&') == title) return m;
    return nullptr;
}

bool CMainFrameWindow::RunCommand(int id) {
    const bool ran = m_app->Execute(id);
    // The align switch is saved only when the command actually ran.
    if (ran && id == ID_CROSSPARAM_ALIGN)
        QSettings(kSettingsKey, "Kelvarino").setValue(kAlignSetting, m_app->m_frame.m_bAlignMorph);
    UpdateCommandUI();
    return ran;
}

void CMainFrameWindow::UpdateCommandUI() {
    // Does nothing while there is no app.
    if (!m_app) return;
    // m_nActiveView 1 picks view 2; any other value picks view 1.
    const CZolcoreView& active = m_app->m_frame.m_nActiveView == 1 ? m_app->m_view2 : m_app->m_view1;
    for (auto& [id, action] : m_actions) {
        // The placeholder's state is handled by RebuildRecentMenu.
        if (id == ID_FILE_MRU_FILE1) continue;
        action->setEnabled(m_app->IsEnabled(id));
        if (id == ID_VIEW_TOOLBAR)
            action->setChecked(m_toolBar && m_toolBar->isVisible());
        else if (id == ID_VIEW_STATUS_BAR)
            action->setChecked(statusBar()->isVisible());
        else if (id == ID_VIEW_CONSOLE)
            action->setChecked(m_consoleDock->isVisible());
        else if (id == ID_CROSSPARAM_ALIGN)
            action->setChecked(m_app->m_frame.m_bAlignMorph);
        else if (id == ID_VIEW_MAP_DISTORTION)
            action->setChecked(m_app->m_frame.m_bMapDistortion);
        else if (action->isCheckable())
            action->setChecked(ViewCommandCheck(active, id) == 1);
    }
}

void CMainFrameWindow::OpenFiles(const QStringList& paths) {
    std::vector<std::string> list;
    // Paths are passed to the app in the local 8-bit encoding.
    for (const QString& p : paths) list.push_back(p.toLocal8Bit().toStdString());
    m_app->DropFiles(list);
    QStringList remembered;
    for (const QString& p : paths) {
        // Only paths whose last three characters are obj or fpt, in any case, are remembered:
        // "model.OBJ" is, "model.off" is not.
        const QString tail = p.trimmed().right(3).toLower();
        if (tail == "obj" || tail == "fpt") remembered << QFileInfo(p).absoluteFilePath();
    }
    AddToRecent(remembered);
    UpdateCommandUI();
}

QStringList CMainFrameWindow::RecentFiles() const {
    QSettings settings(kSettingsKey, "Kelvarino");
    QStringList list;
    for (int i = 1; i <= kRecentMax; ++i) {
        const QString f = settings.value(QString("Recent File List/File%1").arg(i)).toString();
        if (!f.isEmpty()) list << f;
    }
    return list;
}

void CMainFrameWindow::AddToRecent(const QStringList& paths) {
    if (paths.isEmpty()) return;
    QStringList list = RecentFiles();
    // Each path moves to the front: recent a,b,c,d plus e,b gives b,e,a,c,d, trimmed to b,e,a,c.
    for (const QString& p : paths) {
        list.removeAll(p);
        list.prepend(p);
    }
    while (list.size() > kRecentMax) list.removeLast();
    QSettings settings(kSettingsKey, "Kelvarino");
    // The whole group is cleared first, so no stale FileN key survives a shorter list.
    settings.remove("Recent File List");
    for (int i = 0; i < list.size(); ++i)
        settings.setValue(QString("Recent File List/File%1").arg(i + 1), list[i]);
    RebuildRecentMenu();
}

void CMainFrameWindow::RebuildRecentMenu() {
    if (!m_recentMenu) return;
    // Only the entries added earlier, marked with the "recent" property, are removed; deleteLater
    // frees them after the event loop.
    for (QAction* a : m_recentMenu->actions())
        if (a->property("recent").toBool()) {
            m_recentMenu->removeAction(a);
            a->deleteLater();
        }
    const QStringList list = RecentFiles();
    // The disabled placeholder shows only while the list is empty; entries are numbered &1 upward
    // before it.
    m_recentPlaceholder->setVisible(list.isEmpty());
    m_recentPlaceholder->setEnabled(false);
    for (int i = 0; i < list.size(); ++i) {
        auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(list[i]), m_recentMenu);
        a->setProperty("recent", true);
        const QString path = list[i];
        connect(a, &QAction::triggered, this, [this, path] { OpenFiles({path}); });
        m_recentMenu->insertAction(m_recentPlaceholder, a);
    }
}

void CMainFrameWindow::ShowAbout() {
    QDialog dialog(this);
    dialog.setObjectName("aboutDialog");
    dialog.setWindowTitle("About Kelvarino");
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap(":/icons/kelvarino.png"));
    row->addWidget(icon);
    auto* text = new QLabel("Kelvarino Version 1.0");
    text->setObjectName("aboutText");
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // In quiet mode the text goes to stdout and the dialog never opens.
    if (m_options.quietMessageBoxes) {
        std::printf("about box: Kelvarino Version 1.0\n");
        return;
    }
    dialog.exec();
}

// ---- Host ----

void CMainFrameWindow::ShowMessageBox(const std::string& text) {
    if (m_options.quietMessageBoxes) {
        // Flushed so scripted runs see messages in order with other output.
        std::printf("message box: %s\n", text.c_str());
        std::fflush(stdout);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, "Kelvarino", QString::fromStdString(text), QMessageBox::Ok, this);
    box.setObjectName("messageBox");
    // A long command may hold the wait cursor; the box needs the arrow.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
}

void CMainFrameWindow::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CMainFrameWindow::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

bool CMainFrameWindow::AskFileName(const FileDialogRequest& request, std::string& path) {
    QFileDialog dialog(this, QString::fromStdString(request.title));
    dialog.setObjectName("fileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilters(QtFilters(request.filter));
    QString suffix = QString::fromStdString(request.defaultExtension);
    // Qt's default suffix has no dot: ".obj" becomes "obj".
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Open where the user last went.
    const QString folder = QSettings(kSettingsKey, "Kelvarino").value(kFolderSetting).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
    if (request.kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (waiting) QApplication::restoreOverrideCursor();
    if (!accepted) return false;
    const QString chosen = dialog.selectedFiles().first();
    path = chosen.toLocal8Bit().toStdString();
    // The chosen folder is saved for the next dialog; opened obj and fpt files also join the
    // recent list.
    QSettings(kSettingsKey, "Kelvarino").setValue(kFolderSetting, QFileInfo(chosen).absolutePath());
    if (request.kind == FileDialogKind::Open) {
        const QString tail = chosen.right(3).toLower();
        if (tail == "obj" || tail == "fpt") AddToRecent({QFileInfo(chosen).absoluteFilePath()});
    }
    return true;
}

void CMainFrameWindow::SetStatusPaneText(int pane, const std::string& text) {
    if (pane < 0 || pane > 4 || !m_panes[pane]) return;
    // The stages of a long command use the message line for the while; this is what stays.
    if (pane == 0 && m_inProgress) m_statusBefore = QString::fromStdString(text);
    m_panes[pane]->setText(QString::fromStdString(text));
}

void CMainFrameWindow::SetWindowTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void CMainFrameWindow::UpdateAllViews() {
    for (CKelvarinoView* v : m_views)
        if (v) v->update();
}

void CMainFrameWindow::UpdateView(int view) {
    if (view < 0 || view > 1 || !m_views[view]) return;
    m_views[view]->update();
}

void CMainFrameWindow::RedrawViewNow(int view) {
    if (view < 0 || view > 1 || !m_views[view]) return;
    m_views[view]->RedrawNow();
}

void CMainFrameWindow::PostCommandToView(int view, int commandId) {
    // Runs the command from the event loop after the caller returns, then refreshes the command
    // states.
    QTimer::singleShot(0, this, [this, view, commandId] {
        m_app->Execute(commandId, view);
        UpdateCommandUI();
    });
}

void CMainFrameWindow::ActivatePane(int view) {
    if (view < 0 || view > 1 || !m_views[view]) return;
    m_views[view]->setFocus();
    UpdateCommandUI();
    UpdateAllViews();
}

// ---- Long commands ----

// The window stays live during the command: everything that would change the models is disabled
// (the command table, the control strip, the selection tools) until EndProgress.
void CMainFrameWindow::BeginProgress(const std::string& title, bool cancellable) {
    // Must be paired with EndProgress, which pops the busy cursor pushed here and removes the
    // application-wide filter that catches Esc.
    m_inProgress = true;
    m_cancellable = cancellable;
    m_cancelRequested = false;
    m_statusBefore = m_panes[0]->text();
    m_progressBar->setValue(0);
    m_cancelButton->setEnabled(cancellable);
    m_controlStrip->setEnabled(false);
    UpdateCommandUI();
    // The arrow with an hourglass: the window still answers, the Cancel button included.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    qApp->installEventFilter(this);
    m_progressBar->setToolTip(QString::fromStdString(title));
}

bool CMainFrameWindow::Progress(const std::string& stage, double fraction) {
    // Outside a command it reports no cancellation.
    if (!m_inProgress) return true;
    // Shown at the first report: a command that asks for a file first shows its dialog alone.
    if (m_progressBar->isHidden()) {
        m_progressBar->show();
        m_cancelButton->setVisible(m_cancellable);
    }
    // A negative fraction switches to the busy indicator; otherwise it is capped at 1, so 0.4
    // shows 400 and 1.7 shows 1000.
    if (fraction < 0.0)
        m_progressBar->setRange(0, 0);  // busy indicator
    else {
        m_progressBar->setRange(0, 1000);
        m_progressBar->setValue(static_cast<int>(std::min(1.0, fraction) * 1000.0));
    }
    const QString text = QString::fromStdString(stage);
    if (m_panes[0]->text() != text) m_panes[0]->setText(text);
    // Repaints, console lines, camera moves, Esc and the Cancel button; the commands that would
    // change the models are disabled meanwhile.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
    return !m_cancelRequested;
}

void CMainFrameWindow::EndProgress() {
    // A second call does nothing.
    if (!m_inProgress) return;
    m_inProgress = false;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    m_progressBar->hide();
    m_cancelButton->hide();
    m_controlStrip->setEnabled(true);
    if (m_cancelRequested) std::fflush(stdout);
    SetStatusPaneText(0, m_statusBefore.toStdString());
    UpdateCommandUI();
    // A close asked for during the command happens now, from the event loop.
    if (m_closeWhenDone) QTimer::singleShot(0, this, &QWidget::close);
}

void CMainFrameWindow::RequestCancel() {
    // Repeated requests, and requests during commands that cannot be cancelled, are ignored.
    if (!m_inProgress || !m_cancellable || m_cancelRequested) return;
    m_cancelRequested = true;
    m_cancelButton->setEnabled(false);
    m_panes[0]->setText("Cancelling...");
}

bool CMainFrameWindow::eventFilter(QObject* watched, QEvent* e) {
    // A box the command shows (its closing box, say) keeps Esc for itself.
    if (m_inProgress && m_cancellable && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !QApplication::activeModalWidget()) {
        RequestCancel();
        // Esc is consumed here so it does not also reach the widget with focus.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// Closing during a command cancels it first; the window closes when it has stopped.
void CMainFrameWindow::closeEvent(QCloseEvent* e) {
    // The close is refused for now; EndProgress closes the window once the command stops.
    if (m_app && m_app->m_frame.IsBusy()) {
        m_closeWhenDone = true;
        RequestCancel();
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

// ---- Drag and drop ----

void CMainFrameWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrameWindow::dropEvent(QDropEvent* e) {
    QStringList paths;
    // Only local files are taken; a drop with none is not accepted.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    e->acceptProposedAction();
    OpenFiles(paths);
}
