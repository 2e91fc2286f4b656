// The main window around the views: menus and their states, toolbar, status panes, file
// dialogs, message boxes, About, drops, recent files and the console pane.
#include <QAction>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <cstdio>

#include "gui_test_util.h"

using namespace guitest;

namespace {

// Lists the visible, non-separator entries of a menu in their order. A submenu is listed by its
// title and any other entry by its text, with '&' and tab shortcuts kept. That is why the expected
// lists contain "&Undo" and "\t Ctrl+R". Hidden entries are left out, such as the "&Recent File"
// placeholder once recent files exist.
QStringList Labels(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) out << (a->menu() ? a->menu()->title() : a->text());
    return out;
}

// Returns the first submenu whose title matches exactly, or null when there is none.
QMenu* SubMenu(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
}

// Runs a command and returns the text of the message box it opens. Whatever modal appears is
// closed. The result is empty when no modal appears or the modal is not a QMessageBox.
QString MessageOf(CMainFrameWindow& w, int id) {
    QString text;
    WhileModal([&] { w.RunCommand(id); },
               [&](QWidget* modal) {
                   if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
                   modal->close();
               });
    return text;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test slot. Clearing the stored settings keeps remembered
    // toggles and recent files from passing into the next test. Inside one slot they still carry
    // over between windows, and the remembering tests rely on that.
    void init() { QSettings(CMainFrameWindow::kSettingsKey, "Kelvarino").clear(); }

    void menusInOrderWithTheirLabels() {
        auto w = ShowWindow();
        QStringList titles;
        // The '&' mnemonics are removed only from the top-level titles; the submenu labels below
        // keep them.
        for (QAction* a : w->menuBar()->actions()) titles << a->text().remove('&');
        QCOMPARE(titles, QStringList({"File", "Edit", "Cross-Parameterization", "View", "Select", "Help"}));
        QMenu* file = w->TopMenu("File");
        QCOMPARE(Labels(SubMenu(file, "Import")),
                 QStringList({"LDI Files", "OFF Files", "OBJ Files", "ASC Files", "BSF Files", "PWN Files",
                              "Binary Files", "Seed Normals", "Database", "Feature Points"}));
        QCOMPARE(Labels(SubMenu(file, "Export")),
                 QStringList({"PWN Files", "OBJ Files", "PLY Files", "Selected Feature Points",
                              "Final Result", "Transfer attributes", "Map", "Blend at slider", "Morphing", "Model 1", "Model 2"}));
        // "&Recent File" is listed because init has emptied the recent-file list.
        QCOMPARE(Labels(file), QStringList({"Import", "Export", "&Recent File", "E&xit"}));
        QCOMPARE(Labels(w->TopMenu("Edit")),
                 QStringList({"&Undo", "&Redo", "&LDN -> KMesh", "Find Normals", "Fix Normals", "Shift To Origin",
                              "Find Normals by MDPE", "Adjust Orientation"}));
        QCOMPARE(Labels(w->TopMenu("Cross-Parameterization")),
                 QStringList({"Custering method", "Original", "Map refinement", "Feature-point warp start", "Clear", "Blending",
                              "Align by feature points", "Check feature points", "Edge Node", "Feature Points",
                              "Feature Point Index", "Base Domain"}));
        QCOMPARE(Labels(w->TopMenu("View")), QStringList({"&Toolbar",
                                                          "&Status Bar",
                                                          "Isometric",
                                                          "Back Isometric",
                                                          "Front",
                                                          "Back",
                                                          "Top",
                                                          "Bottom",
                                                          "Left",
                                                          "Right",
                                                          "Orbit and Pan\t Ctrl+R",
                                                          "Zoom Window\t Ctrl+W",
                                                          "Dynamic Zoom",
                                                          "Zoom In",
                                                          "Zoom Out",
                                                          "Zoom All",
                                                          "Shading",
                                                          "Profile",
                                                          "Mesh",
                                                          "Node",
                                                          "Normal",
                                                          "Seed",
                                                          "Global Axis",
                                                          "Poly Count",
                                                          "Light",
                                                          "Next View",
                                                          "Previous View",
                                                          "Console",
                                                          "Map distortion"}));
        QCOMPARE(Labels(w->TopMenu("Select")), QStringList({"&Node", "Face Node", "&Cluster"}));
        QCOMPARE(Labels(w->TopMenu("Help")), QStringList({"&About Kelvarino...", "Model Info", "Legend"}));
        // The shortcuts written in the labels are bound.
        QCOMPARE(w->Action(ID_VIEW_ORBIT_PAN)->shortcut(), QKeySequence("Ctrl+R"));
    }

    // An entry is enabled exactly when the command table has a handler for it; the toggles show
    // the active view's switches.
    void enabledAndCheckedFollowTheTable() {
        auto w = ShowWindow();
        QMenu* view = w->TopMenu("View");
        // Emitting aboutToShow makes the menu refresh its entries' enabled and checked states, as
        // opening it would.
        QMetaObject::invokeMethod(view, "aboutToShow");
        for (int id : w->App().m_commands.Ids()) {
            QAction* a = w->Action(id);
            // Ids without an action are skipped, and so is the first recent-file entry.
            if (!a || id == ID_FILE_MRU_FILE1) continue;
            QCOMPARE(a->isEnabled(), w->App().IsEnabled(id));
        }
        QVERIFY(!w->Action(ID_EDIT_FIX_NORMALS)->isEnabled());
        QVERIFY(!w->Action(ID_EDIT_FIND_NORMALS_MDPE)->isEnabled());
        QVERIFY(w->Action(ID_VIEW_POLY_COUNT)->isEnabled());
        QVERIFY(w->Action(ID_IMPORT_OBJ)->isEnabled());
        for (int id : {ID_VIEW_SHADING, ID_VIEW_FEATURE_POINTS, ID_VIEW_LIGHT, ID_VIEW_GLOBAL_AXIS})
            QVERIFY2(w->Action(id)->isChecked(), qPrintable(QString::number(id)));
        for (int id : {ID_VIEW_MESH, ID_VIEW_PROFILE, ID_VIEW_NODE, ID_VIEW_NORMAL, ID_VIEW_EDGE_NODE,
                       ID_VIEW_FEATURE_INDEX, ID_VIEW_BASE_DOMAIN})
            QVERIFY(!w->Action(id)->isChecked());
        // Seed is run as a command, not shown as an on/off switch.
        QVERIFY(!w->Action(ID_VIEW_SEED)->isCheckable());

        // Switches belong to a view: the right view's Mesh is off after turning the left one on.
        QTest::mouseClick(w->View(0), Qt::LeftButton);
        w->RunCommand(ID_VIEW_MESH);
        QVERIFY(w->Action(ID_VIEW_MESH)->isChecked());
        QTest::mouseClick(w->View(1), Qt::LeftButton);
        QVERIFY(!w->Action(ID_VIEW_MESH)->isChecked());
        // The plain key L toggles Light in the active view.
        QTest::keyClick(w->View(1), Qt::Key_L);
        QVERIFY(!w->App().m_view2.m_bLight);
        QVERIFY(w->App().m_view1.m_bLight);
        QVERIFY(!w->Action(ID_VIEW_LIGHT)->isChecked());
    }

    void toolbarAndStatusBar() {
        auto w = ShowWindow();
        auto* bar = w->findChild<QToolBar*>("toolBar");
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(24, 24));
        QList<int> ids;
        for (QAction* a : bar->actions()) {
            // Separators are recorded as 0, so the comparison checks the separator positions as
            // well as the order of the buttons.
            ids << (a->isSeparator() ? 0 : a->data().toInt());
            if (!a->isSeparator()) QVERIFY(!a->icon().isNull());
        }
        QList<int> expected;
        for (int id : CommandTable::ToolbarButtons()) expected << id;
        QCOMPARE(ids, expected);
        // With no model loaded, the coordinate panes read 0.00 and the vertex pane reads zero.
        QCOMPARE(w->StatusPane(1)->text(), QString("0.00"));
        QCOMPARE(w->StatusPane(3)->text(), QString("0.00"));
        QCOMPARE(w->StatusPane(4)->text(), QString("Verts: 0"));
        QVERIFY(w->StatusPane(1)->width() >= 70);
        QVERIFY(w->StatusPane(4)->width() >= 80);
        // The status bar command hides the bar and unchecks its entry.
        w->RunCommand(ID_VIEW_STATUS_BAR);
        QVERIFY(!w->statusBar()->isVisible());
        QVERIFY(!w->Action(ID_VIEW_STATUS_BAR)->isChecked());
    }

    void clientAreaLayout() {
        auto w = ShowWindow();
        auto* outer = w->findChild<QSplitter*>("m_wndSplitter");
        auto* inner = w->findChild<QSplitter*>("m_wndViewSplitter");
        QVERIFY(outer && inner);
        QCOMPARE(outer->widget(0), w->ControlStrip());
        // The control strip is the outer splitter's first pane and starts 40 pixels wide.
        QCOMPARE(outer->sizes().first(), 40);
        QCOMPARE(inner->widget(0), static_cast<QWidget*>(w->View(0)));
        QCOMPARE(inner->widget(1), static_cast<QWidget*>(w->View(1)));
        QVERIFY(w->windowTitle().contains("Kelvarino"));
    }

    void fileDialogLoadsTheChosenModel() {
        auto w = ShowWindow();
        QString title, suffix;
        QStringList filters;
        // Dialogs that are not file dialogs are closed unread, so only the file dialog's title,
        // filters and suffix are recorded.
        WhileModal([&] { w->Action(ID_IMPORT_OBJ)->trigger(); },
                   [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QFileDialog*>(modal);
                       if (!dialog) {
                           modal->close();
                           return;
                       }
                       title = dialog->windowTitle();
                       filters = dialog->nameFilters();
                       suffix = dialog->defaultSuffix();
                       // selectFile leaves the name field alone once it has the focus, which
                       // arrives at a time of the X server's choosing: type the name instead.
                       if (auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                           nameEdit->setText(SamplePath("model1.obj"));
                       // accept is invoked through the meta-object, as a slot would be.
                       QMetaObject::invokeMethod(dialog, "accept");
                       // If the dialog is still open after accept, it is rejected so that
                       // WhileModal returns and the checks below fail instead of blocking.
                       if (dialog->isVisible()) dialog->reject();  // fail below, do not hang
                   });
        QCOMPARE(title, QString("OBJ Files Import"));
        QCOMPARE(filters, QStringList({"OBJ files(*.obj)"}));
        QCOMPARE(suffix, QString("OBJ"));
        // Accepting the dialog loads one body and puts its path first in the recent files.
        QCOMPARE(w->App().m_doc.GetBodyCount(), 1);
        QCOMPARE(w->RecentFiles().value(0), SamplePath("model1.obj"));
    }

    void messageBoxes() {
        auto w = ShowWindow();
        // Both export commands answer with the same fixed text.
        QCOMPARE(MessageOf(*w, ID_EXPORT_MORPHING), QString("This function is disabled"));
        QCOMPARE(MessageOf(*w, ID_EXPORT_MODEL2), QString("This function is disabled"));
        // Model Info says nothing without a model, then gives both models' counts.
        QVERIFY(!WhileModal([&] { w->RunCommand(ID_HELP_MODEL_INFO); }, [](QWidget* m) { m->close(); }));
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj")});
        const KMeshPatch& a = *w->App().m_doc.FirstBody()->m_pPatch;
        const KMeshPatch& b = *w->App().m_doc.LastBody()->m_pPatch;
        // Built with the same tabs and newlines as the dialog, from the node, edge and face counts
        // of the first and last bodies.
        const QString expected = QString::asprintf(
            "\t model 1 \t model 2 \n node # \t %d \t %d \n edge # \t %d \t %d \n face # \t %d \t %d",
            a.GetNodeCount(), b.GetNodeCount(), a.GetEdgeCount(), b.GetEdgeCount(), a.GetFaceCount(),
            b.GetFaceCount());
        QCOMPARE(MessageOf(*w, ID_HELP_MODEL_INFO), expected);
    }

    void aboutBox() {
        auto w = ShowWindow();
        QString text;
        WhileModal([&] { w->Action(ID_APP_ABOUT)->trigger(); },
                   [&](QWidget* modal) {
                       if (auto* label = modal->findChild<QLabel*>("aboutText")) text = label->text();
                       // The dialog is closed through its Ok button, so the button box must exist.
                       modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                   });
        QCOMPARE(text, QString("Kelvarino Version 1.0"));
    }

    // Dropped files go by their ending, in the order given; others are ignored. The models and
    // feature points enter the recent-file list (4 entries at most).
    // On at first; the choice reaches the frame and the next window. The warp start sits right
    // below Map refinement, is remembered on its own and is greyed out while refinement is off.
    void mapRefinementEntriesAreRemembered() {
        {
            // First window: both entries start checked, the warp entry sits directly below Map
            // refinement, and the frame flags match.
            auto w = ShowWindow();
            auto* entry = w->findChild<QAction*>("mapRefinement");
            auto* warp = w->findChild<QAction*>("warpStart");
            QVERIFY(entry && entry->isCheckable() && entry->isChecked());
            QVERIFY(warp && warp->isCheckable() && warp->isChecked() && warp->isEnabled());
            const QList<QAction*> items = w->TopMenu("Cross-Parameterization")->actions();
            QCOMPARE(items.indexOf(warp), items.indexOf(entry) + 1);
            QVERIFY(w->App().m_frame.m_bMapRefinement && w->App().m_frame.m_bWarpStart);
            // Turning refinement off keeps m_bWarpStart true but greys out the warp entry.
            entry->trigger();
            QVERIFY(!w->App().m_frame.m_bMapRefinement);
            QVERIFY(w->App().m_frame.m_bWarpStart);
            QVERIFY(!warp->isEnabled());
        }
        {
            // Second window, after the first is destroyed: the stored choice brings refinement
            // back off and the warp entry greyed out. Refinement is then turned on again and the
            // warp start turned off.
            auto w = ShowWindow();
            auto* entry = w->findChild<QAction*>("mapRefinement");
            auto* warp = w->findChild<QAction*>("warpStart");
            QVERIFY(!entry->isChecked() && !warp->isEnabled());
            QVERIFY(!w->App().m_frame.m_bMapRefinement);
            QVERIFY(w->App().m_frame.m_bWarpStart);
            entry->trigger();
            QVERIFY(warp->isEnabled());
            warp->trigger();
        }
        // Third window: the warp start stays off while refinement is on, so each choice is stored
        // apart from the other.
        auto w = ShowWindow();
        QVERIFY(!w->findChild<QAction*>("warpStart")->isChecked());
        QVERIFY(!w->App().m_frame.m_bWarpStart);
        QVERIFY(w->App().m_frame.m_bMapRefinement);
    }

    // File > Export > Transfer attributes: on at first, remembered like Map refinement.
    void transferAttributesEntryIsRemembered() {
        {
            // First window: the entry starts checked and the frame flag matches; triggering it
            // clears both.
            auto w = ShowWindow();
            auto* entry = w->findChild<QAction*>("transferAttributes");
            QVERIFY(entry && entry->isCheckable() && entry->isChecked());
            QVERIFY(w->App().m_frame.m_bTransferAttributes);
            entry->trigger();
            QVERIFY(!w->App().m_frame.m_bTransferAttributes);
        }
        // A new window reads the stored off state back into both the entry and the frame.
        auto w = ShowWindow();
        QVERIFY(!w->findChild<QAction*>("transferAttributes")->isChecked());
        QVERIFY(!w->App().m_frame.m_bTransferAttributes);
    }

    void dropsAndRecentFiles() {
        auto w = ShowWindow();
        // README.md has an ending the window does not load, so it is left out. The two models come
        // before their feature point files in the drop.
        Drop(w.get(), {SamplePath("model1.obj"), SamplePath("README.md"), SamplePath("model2.obj"),
                       SamplePath("model1.fpt"), SamplePath("model2.fpt")});
        Settle();
        QCOMPARE(w->App().m_doc.GetBodyCount(), 2);
        // Both feature point files have been read, and the status pane shows the frame's model
        // summary with 20 points per model.
        QCOMPARE(w->App().m_frame.m_featurePointState, 2);
        QCOMPARE(w->StatusPane(4)->text(), QString::fromStdString(w->App().m_frame.ModelSummary()));
        QVERIFY(w->StatusPane(4)->text().endsWith("feature pts: 20 | 20"));
        const QStringList recent = w->RecentFiles();
        // The four accepted files make four entries. The last one dropped comes first.
        QCOMPARE(recent.size(), 4);
        QCOMPARE(recent.first(), SamplePath("model2.fpt"));
        QMenu* file = w->TopMenu("File");
        // Each recent entry is listed with a "&n " prefix, and the "&Recent File" placeholder is
        // hidden once entries exist.
        QVERIFY(Labels(file).contains("&1 " + SamplePath("model2.fpt")));
        QVERIFY(!Labels(file).contains("&Recent File"));
    }

    // Standard output stays standard output and shows in the console pane as well.
    void consoleMirrorsStandardOutput() {
        auto w = ShowWindow(true);
        std::printf("mirror check %d\n", 42);
        // Flushing pushes the line out of the stdio buffer, since it may still be held there while
        // the check waits.
        std::fflush(stdout);
        // QTRY_VERIFY keeps processing events and checking for up to 3000 ms, so text that reaches
        // the console later still counts.
        QTRY_VERIFY_WITH_TIMEOUT(w->Console()->toPlainText().contains("mirror check 42"), 3000);
        auto* dock = w->findChild<QDockWidget*>("consoleDock");
        // The console sits in a dock named consoleDock, which must be movable.
        QVERIFY(dock && dock->features().testFlag(QDockWidget::DockWidgetMovable));
    }
};

KELVARINO_GUI_TEST_MAIN(WindowTest)
#include "window_test.moc"
