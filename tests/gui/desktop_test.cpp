// The window as a user drives it from the keyboard and reads it: every accelerator does what its
// menu entry says, the active view wears a frame that follows clicks and the wheel, the status
// line, counts pane, title, slider value and tooltips tell what is going on, the console comes
// back, file dialogs open where the user last was, and the morph alignment is remembered.
#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <functional>

#include "gui/control_panel.h"
#include "gui_test_util.h"
#include "view/camera_tool.h"

using namespace guitest;

namespace {

// qobject_cast gives null when the control strip is not a CControlPanel; the tests below
// dereference the result directly.
CControlPanel* Panel(CMainFrameWindow& w) { return qobject_cast<CControlPanel*>(w.ControlStrip()); }

// Returns -1 whenever the view's mouse tool is not a CameraTool, as after Select > Node, and
// otherwise the camera's mode. The Escape check relies on that -1 to tell that selection replaced
// the camera.
int CameraMode(const CZolcoreView& v) {
    auto* camera = dynamic_cast<CameraTool*>(v.m_pMouseTool.get());
    return camera ? camera->m_mode : -1;
}

// The title of the dialog or the text of the box that opens while trigger runs; closes it.
QString ModalText(const std::function<void()>& trigger) {
    // Stays empty when no modal opens during trigger, so a comparison against the expected title
    // then fails instead of waiting.
    QString text;
    WhileModal(trigger, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        else
            text = modal->windowTitle();
        // WhileModal requires the handler to close the modal; only then does the dialog's own
        // event loop return and let trigger finish.
        modal->close();
    });
    return text;
}

// Accepts pixels with red above 200, green from 111 to 169 and blue below 70. These are the ranges
// the active-view frame is tested against.
bool IsFrame(QRgb c) { return qRed(c) > 200 && qGreen(c) > 110 && qGreen(c) < 170 && qBlue(c) < 70; }

// Share of the pixels along the view's four edges in the frame's colour.
double FramedShare(const QImage& img) {
    // Corner pixels are visited by both loops and so count twice. For an 800×600 grab, all = 2·800
    // + 2·600 = 2800.
    int hits = 0, all = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y : {0, img.height() - 1}) hits += IsFrame(img.pixel(x, y)), ++all;
    for (int y = 0; y < img.height(); ++y)
        for (int x : {0, img.width() - 1}) hits += IsFrame(img.pixel(x, y)), ++all;
    return double(hits) / all;
}

}  // namespace

// Qt Test runs each private slot as one test, calling init before every one of them.
class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    // Wipes the program's settings before each test, so a remembered folder or alignment flag from
    // one test cannot reach the next. The morph test needs the first window to see the default.
    void init() { QSettings(CMainFrameWindow::kSettingsKey, "Kelvarino").clear(); }

    // One key after the other, each with its visible effect; the menu shows the same key.
    void everyAcceleratorActs() {
        auto w = ShowWindow();
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt"),
                      SamplePath("model2.fpt")});
        // Both models and both feature point tables are loaded. Undo, redo and Ctrl+E below need
        // the points and an unmapped pair.
        Settle(100);
        CKelvarinoApp& app = w->App();
        auto press = [&](const QKeySequence& keys) {
            // A closed dialog may leave no window active, and shortcuts need the active one.
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w.get(), 2000);
            // Keys go to the focused widget, as a real key press would, and fall back to the
            // window when nothing has focus.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
            QTest::keySequence(target, keys);
            Settle();
        };
        // The cases run in order and build on each other. Shift+F6 returns from the view that F6
        // activated, Ctrl+Z undoes the deletion made in its before step, and Ctrl+Y redoes it so
        // the point ends empty. The L case expects the light to start on.
        const struct {
            const char* keys;
            int id;
            std::function<void()> before;
            std::function<bool()> acted;  // checked after the key (modal: see below)
            const char* modal;            // title or text of the dialog the key opens, or null
        } cases[] = {
            {"Ctrl+W", ID_VIEW_ZOOM_WINDOW, {}, [&] { return CameraMode(app.m_view1) == CameraTool::ZOOM_WINDOW; },
             nullptr},
            {"Ctrl+R", ID_VIEW_ORBIT_PAN, {}, [&] { return CameraMode(app.m_view1) == CameraTool::ORBIT_PAN; },
             nullptr},
            {"L", ID_VIEW_LIGHT, {}, [&] { return !app.m_view1.m_bLight && w->StatusPane(0)->text().startsWith("Light off"); },
             nullptr},
            {"F6", ID_NEXT_PANE, {}, [&] { return app.m_frame.m_nActiveView == 1 && w->View(1)->hasFocus(); },
             nullptr},
            {"Shift+F6", ID_PREV_PANE, {}, [&] { return app.m_frame.m_nActiveView == 0; }, nullptr},
            {"Ctrl+Z", ID_EDIT_UNDO, [&] { app.m_frame.DeleteFeaturePoint(1, 0); },
             [&] { return !app.m_frame.m_featurePoints[0][0].IsEmpty(); }, nullptr},
            {"Ctrl+Y", ID_EDIT_REDO, {}, [&] { return app.m_frame.m_featurePoints[0][0].IsEmpty(); }, nullptr},
            {"Ctrl+O", ID_IMPORT_OBJ, {}, {}, "OBJ Files Import"},
            {"Ctrl+Shift+O", ID_IMPORT_FEATURE_POINTS, {}, {}, "fpt Files Import"},
            {"Ctrl+S", ID_EXPORT_FEATURE_POINTS, {}, {}, "Feature Points Export"},
            {"Ctrl+E", ID_EXPORT_FINAL_RESULT, {}, {}, "Model 1 has not been mapped onto model 2 yet"},
        };
        for (const auto& c : cases) {
            const QKeySequence keys(c.keys);
            // The menu's shortcut is compared first, so a wrong binding fails with the key's name
            // before anything is pressed.
            QVERIFY2(w->Action(c.id)->shortcut() == keys, c.keys);
            if (c.before) c.before();
            Settle();
            if (c.modal) {
                // The press happens inside WhileModal because the opened dialog blocks the press
                // until the timer closes it.
                QCOMPARE(ModalText([&] { press(keys); }), QString(c.modal));
            } else {
                press(keys);
                QVERIFY2(c.acted(), c.keys);
            }
        }
        // Escape in a view leaves the selection tools of both views.
        w->RunCommand(ID_SELECT_NODE);
        Settle();
        QVERIFY(CameraMode(app.m_view2) == -1);
        w->View(0)->setFocus();
        QTest::keyClick(w->View(0), Qt::Key_Escape);
        Settle();
        // Escape in view 0 alone must restore orbit-pan in both views and report it in the status
        // line.
        QCOMPARE(CameraMode(app.m_view1), int(CameraTool::ORBIT_PAN));
        QCOMPARE(CameraMode(app.m_view2), int(CameraTool::ORBIT_PAN));
        QCOMPARE(w->StatusPane(0)->text(), QString("Orbit and Pan"));
        // Typing the letter into a field of the control strip types it, and leaves the light alone.
        const bool light = app.m_view1.m_bLight;
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w.get(), 2000);
        Panel(*w)->m_pointSize->setFocus();
        QTest::keyClick(Panel(*w)->m_pointSize, Qt::Key_L);
        QCOMPARE(bool(app.m_view1.m_bLight), light);
        // Ctrl+Q goes through press, so it needs the window active again after the field took
        // focus.
        press(QKeySequence("Ctrl+Q"));
        QVERIFY(!w->isVisible());
    }

    void activeViewWearsAFrameThatFollowsClicksAndTheWheel() {
        auto w = ShowWindow();
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj")});
        Settle(100);
        // The limits 0.95 and 0.05 leave room for a few edge pixels that do not match. At start
        // view 0 is the active one.
        QVERIFY(FramedShare(Grab(*w, 0)) > 0.95);
        QVERIFY(FramedShare(Grab(*w, 1)) < 0.05);
        // A right click at (20, 20) in view 1 makes it active and moves the frame there.
        QTest::mouseClick(w->View(1), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        Settle(50);
        QCOMPARE(w->App().m_frame.m_nActiveView, 1);
        QVERIFY(FramedShare(Grab(*w, 1)) > 0.95);
        QVERIFY(FramedShare(Grab(*w, 0)) < 0.05);
        // View commands go to the framed view.
        const float zoom = w->App().m_view2.m_zoom;
        w->RunCommand(ID_VIEW_ZOOM_IN);
        // View(1) draws m_view2, so the zoom command must scale the framed view's zoom by exactly
        // 1.5.
        QCOMPARE(w->App().m_view2.m_zoom, zoom * 1.5f);
        // One wheel notch (angle delta 120) is sent straight to view 0, with no cursor involved.
        // Turning the wheel there must make it active again.
        QWheelEvent wheel(QPointF(30, 30), w->View(0)->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->View(0), &wheel);
        Settle(50);
        QCOMPARE(w->App().m_frame.m_nActiveView, 0);
        QVERIFY(FramedShare(Grab(*w, 0)) > 0.95);
    }

    void statusTitleSliderAndTooltipsTellWhatIsGoingOn() {
        auto w = ShowWindow();
        // With no model loaded the title reads Untitled.
        QCOMPARE(w->windowTitle(), QString("Untitled - Kelvarino"));
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt")});
        Settle(100);
        QCOMPARE(w->windowTitle(), QString("model1.obj | model2.obj - Kelvarino"));
        const KMeshPatch* m1 = w->App().m_frame.ModelMesh(0);
        const KMeshPatch* m2 = w->App().m_frame.ModelMesh(1);
        // Pane 4 lists both vertex counts and the loaded feature points, with 0 for model 2 since
        // only model1.fpt was opened.
        QCOMPARE(w->StatusPane(4)->text(), QString("Verts: %1 | %2   feature pts: 20 | 0")
                                               .arg(m1->GetNodeCount())
                                               .arg(m2->GetNodeCount()));
        QCOMPARE(w->StatusPane(0)->text(), QString("20 feature points of model 1 loaded from model1.fpt"));
        w->RunCommand(ID_CROSSPARAM_ORIGINAL);
        // With only model 1's table, Original refuses and explains in the status line instead of
        // running.
        QVERIFY(w->StatusPane(0)->text().startsWith("Original needs feature points on both models"));
        CControlPanel* panel = Panel(*w);
        // Slider value 10 reads as t = 0.50. Since nothing has been run yet, the status line asks
        // for a run.
        panel->m_slider->setValue(10);
        QCOMPARE(panel->m_blendValue->text(), QString("t = 0.50"));
        QCOMPARE(w->StatusPane(0)->text(), QString("Run a method first"));
        // Every push button, line edit and slider of the panel needs a tooltip; a failure names
        // the widget by its object name.
        for (QWidget* c : panel->findChildren<QWidget*>())
            if (qobject_cast<QPushButton*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QSlider*>(c))
                QVERIFY2(!c->toolTip().isEmpty(), qPrintable(c->objectName()));
        w->RunCommand(ID_HELP_LEGEND);
        auto* legend = w->findChild<QDialog*>("legendDialog");
        QVERIFY(legend && legend->isVisible());
        const QString text = legend->findChild<QLabel*>("legendText")->text();
        for (const char* item : {"feature point markers", "base-domain curves", "patch colours", "white dots",
                                 "active view"})
            QVERIFY2(text.contains(item), item);
        legend->hide();
    }

    void consoleComesBackFromTheViewMenu() {
        auto w = ShowWindow();
        // Closing the dock does not uncheck the menu entry by itself; UpdateCommandUI syncs the
        // check with the dock's visibility.
        w->ConsoleDock()->close();
        Settle();
        w->UpdateCommandUI();
        QVERIFY(!w->Action(ID_VIEW_CONSOLE)->isChecked());
        w->Action(ID_VIEW_CONSOLE)->trigger();
        Settle();
        QVERIFY(w->ConsoleDock()->isVisible());
        QVERIFY(w->Action(ID_VIEW_CONSOLE)->isChecked());
    }

    void fileDialogsOpenInTheLastFolder() {
        auto w = ShowWindow();
        WhileModal([&] { w->Action(ID_IMPORT_OBJ)->trigger(); },
                   [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QFileDialog*>(modal);
                       // The path is typed into the dialog's file name field, found by object
                       // name. accept is invoked through the meta-object system, so it also runs
                       // for a modal that is not a QFileDialog.
                       if (auto* nameEdit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr)
                           nameEdit->setText(SamplePath("model1.obj"));
                       QMetaObject::invokeMethod(modal, "accept");
                   });
        Settle(100);
        QCOMPARE(w->App().m_doc.GetBodyCount(), 1);
        QString folder;
        WhileModal([&] { w->Action(ID_IMPORT_FEATURE_POINTS)->trigger(); },
                   [&](QWidget* modal) {
                       // The second dialog is only read for its starting folder, which must be the
                       // folder of the file imported just before.
                       if (auto* dialog = qobject_cast<QFileDialog*>(modal)) folder = dialog->directory().absolutePath();
                       modal->close();
                   });
        QCOMPARE(folder, QFileInfo(SamplePath("model1.obj")).absolutePath());
    }

    // Numbers in blue with a white rim, also where they lie over the surface; vertex dots of
    // Select > Node small, and no bigger after a run.
    void markerNumbersAndVertexDotsStayReadable() {
        auto w = ShowWindow();
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt"),
                      SamplePath("model2.fpt")});
        Settle(100);
        const QImage plain = Grab(*w, 0);
        w->App().Execute(ID_VIEW_FEATURE_INDEX, 0);
        Settle();
        // The plain and numbered pictures differ only by the feature point numbers, so new blue
        // pixels belong to the numbers.
        const QImage numbered = Grab(*w, 0);
        int onSurface = 0, rimmed = 0;
        // Looks for a matching pixel in the square of radius r around (x, y), skipping positions
        // outside the image. With r = 0 only the pixel itself is tested; with r = 1 its 3×3 block.
        auto near = [&](const QImage& img, int x, int y, int r, bool (*is)(QRgb)) {
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (img.rect().contains(x + dx, y + dy) && is(img.pixel(x + dx, y + dy))) return true;
            return false;
        };
        for (int y = 0; y < numbered.height(); ++y)
            for (int x = 0; x < numbered.width(); ++x) {
                if (!IsBlue(numbered.pixel(x, y)) || IsBlue(plain.pixel(x, y))) continue;
                // Number pixels over the background are left out; only those drawn where the plain
                // picture shows grey surface count.
                if (!near(plain, x, y, 0, IsGrey)) continue;  // over the surface
                ++onSurface;
                rimmed += near(numbered, x, y, 1, IsWhite) ? 1 : 0;
            }
        qInfo("number pixels over the surface: %d, rimmed %d", onSurface, rimmed);
        QVERIFY(onSurface > 50);
        // At least 80% of those surface pixels need a white pixel in their 3×3 block, which is the
        // rim.
        QVERIFY(rimmed > 0.8 * onSurface);

        // Pixels of the model (not background in the picture without the tool) that the dots
        // change, and the model's pixels.
        auto dots = [&] {
            const QImage model = Grab(*w, 0);
            w->RunCommand(ID_SELECT_NODE);
            Settle(100);
            const QImage dotted = Grab(*w, 0);
            std::pair<int, int> counts(0, 0);
            for (int y = 0; y < model.height(); ++y)
                for (int x = 0; x < model.width(); ++x) {
                    if (IsWhite(model.pixel(x, y))) continue;
                    ++counts.second;
                    const QRgb a = model.pixel(x, y), b = dotted.pixel(x, y);
                    const int change = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                 std::abs(qBlue(a) - qBlue(b))});
                    counts.first += change > 40 ? 1 : 0;
                }
            QTest::keyClick(w->View(0), Qt::Key_Escape);
            Settle(100);
            return counts;
        };
        w->App().Execute(ID_VIEW_FEATURE_INDEX, 0);
        const auto before = dots();
        const int nodesBefore = w->App().m_frame.ModelMesh(0)->GetNodeCount();
        // The run's closing box is closed by WhileModal so that RunCommand returns.
        WhileModal([&] { w->RunCommand(ID_CROSSPARAM_ORIGINAL); }, [](QWidget* modal) { modal->close(); });
        Settle(100);
        const auto after = dots();
        const int nodesAfter = w->App().m_frame.ModelMesh(0)->GetNodeCount();
        qInfo("dots on %d of %d model pixels before, %d of %d after (%d nodes)", before.first, before.second, after.first,
              after.second, nodesAfter);
        // The dots show, and the surface stays visible between them.
        QVERIFY(before.first > nodesBefore / 4);
        QVERIFY(before.first < 0.5 * before.second);
        QVERIFY(after.first < 0.5 * after.second);
        // Changed pixels per node may grow by at most 20% after the run. For example, 800 pixels
        // on 3000 nodes before allows up to about 1280 pixels on 4000 nodes after.
        QVERIFY(double(after.first) / nodesAfter <= 1.2 * double(before.first) / nodesBefore);
    }

    // On by default, switched from the menu, remembered by the next window.
    void morphAlignmentIsASavedSetting() {
        {
            // This window lives only inside the braces. It is destroyed before the second one is
            // built, which must then read the flag it stored.
            auto w = ShowWindow();
            QVERIFY(w->App().m_frame.m_bAlignMorph);
            // The action's check mark is only set from the frame's flag when UpdateCommandUI runs.
            w->UpdateCommandUI();
            QVERIFY(w->Action(ID_CROSSPARAM_ALIGN)->isChecked());
            w->Action(ID_CROSSPARAM_ALIGN)->trigger();
            QVERIFY(!w->App().m_frame.m_bAlignMorph);
        }
        // The settings are not cleared between these two windows, so the new one must start with
        // alignment off.
        auto w = ShowWindow();
        QVERIFY(!w->App().m_frame.m_bAlignMorph);
        QVERIFY(!w->Action(ID_CROSSPARAM_ALIGN)->isChecked());
    }
};

// Expands to main, which sets the GL format, the bitmap font and test-mode settings paths, then
// runs every slot of DesktopTest.
KELVARINO_GUI_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
