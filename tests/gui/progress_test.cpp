// A long run in the desktop program: the window stays live (progress bar, stage, console lines,
// disabled model commands), Esc or closing the window cancels the run at its next safe point,
// the models are left as after Clear, and the next run completes.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "../../bench/bench_meshes.h"
#include "gui_test_util.h"
#include "io/mesh_writers.h"

using namespace guitest;

namespace {

// Cow and bull subdivided once (about 50k faces each): the run lasts several seconds. The
// subdivision keeps the vertex numbers, so the sample's feature point files still apply.
bool WriteSubdividedPair(const QString& folder, QStringList& files) {
    for (const char* name : {"model1", "model2"}) {
        KMeshPatch mesh, fine;
        if (!mesh.InputOBJFile(SamplePath((std::string(name) + ".obj").c_str()).toLocal8Bit().constData()))
            return false;
        bench::BuildSubdivided(mesh, 1, fine);
        const QString path = folder + "/" + name + ".obj";
        if (!WriteOBJFile(path.toLocal8Bit().constData(), fine)) return false;
        files << path;
    }
    files << SamplePath("model1.fpt") << SamplePath("model2.fpt");
    return true;
}

int PublishedPaths(CMainFrameWindow& w) {
    int n = 0;
    for (int m = 0; m < 2; ++m)
        for (const PathSlot* s : w.App().m_doc.m_entityList[m]->m_pathSlots) n += s && s->HasPath() ? 1 : 0;
    return n;
}

QString LastLine(const QPlainTextEdit* console) {
    const QStringList lines = console->toPlainText().split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Runs f once, the first time the frame has been busy for at least ms during trigger() and
// ready() holds (on a loaded machine the first stages may take longer than ms). Should the run end
// first, its closing box is closed, so that the test fails instead of waiting on it.
void DuringRun(CMainFrameWindow& w, int ms, const std::function<void()>& trigger,
               const std::function<void()>& f, const std::function<bool()>& ready = [] { return true; }) {
    QElapsedTimer busyFor;
    bool done = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (done) return;
        if (!w.App().m_frame.IsBusy()) {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && busyFor.isValid()) modal->close();
            return;
        }
        if (!busyFor.isValid()) busyFor.start();
        if (busyFor.elapsed() < ms || !ready()) return;
        done = true;
        f();
    });
    probe.start();
    trigger();
    probe.stop();
    QVERIFY2(done, "the run ended before the probe");
}

}  // namespace

class ProgressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(SamplePath("model1.obj"))) QSKIP("no sample pair");
        QVERIFY(m_dir.isValid());
        QVERIFY(WriteSubdividedPair(m_dir.path(), m_files));
    }

    void runShowsProgressAndEscCancelsToACleanState() {
        auto w = ShowWindow(true);
        w->App().m_frame.m_bMapRefinement = false;
        w->OpenFiles(m_files);
        Settle(100);
        QCOMPARE(w->App().m_doc.GetBodyCount(), 2);
        QVERIFY(w->ProgressBar()->isHidden());

        QString stage, consoleLine;
        const int linesBefore = static_cast<int>(w->Console()->toPlainText().split('\n', Qt::SkipEmptyParts).size());
        int linesDuring = 0;
        DuringRun(
            *w, 300, [&] { w->RunCommand(ID_CROSSPARAM_ORIGINAL); },
            [&] {
                // The checks in a function of their own, and Esc after them whatever they found:
                // a failed check then ends the run instead of leaving it to run on.
                [&] {
                    const QImage shot = w->grab().toImage();
                    // KELVARINO_KEEP_SHOT=FILE.png keeps the picture for a person to look at.
                    if (const QByteArray keep = qgetenv("KELVARINO_KEEP_SHOT"); !keep.isEmpty())
                        shot.save(QString::fromLocal8Bit(keep));
                    QVERIFY(w->ProgressBar()->isVisible());
                    QVERIFY(w->ProgressBar()->value() > 0);
                    QVERIFY(w->CancelButton()->isVisible() && w->CancelButton()->isEnabled());
                    stage = w->StatusPane(0)->text();
                    // The console shows the run's lines as they are printed.
                    consoleLine = LastLine(w->Console());
                    linesDuring = static_cast<int>(w->Console()->toPlainText().split('\n', Qt::SkipEmptyParts).size());
                    // The bar is drawn in the window's picture, left of the panes.
                    const QRect bar(w->ProgressBar()->mapTo(w.get(), QPoint(0, 0)), w->ProgressBar()->size());
                    QVERIFY(shot.rect().contains(bar));
                    // What would change the models waits; the camera does not.
                    for (int id : {ID_CROSSPARAM_ORIGINAL, ID_CROSSPARAM_CLUSTERING, ID_CROSSPARAM_CLEAR,
                                   ID_IMPORT_OBJ, ID_IMPORT_FEATURE_POINTS, ID_EXPORT_FINAL_RESULT,
                                   ID_SELECT_NODE, ID_EDIT_UNDO})
                        QVERIFY2(!w->Action(id)->isEnabled(), qPrintable(QString::number(id)));
                    QVERIFY(w->Action(ID_VIEW_ZOOM_ALL)->isEnabled());
                    QVERIFY(!w->ControlStrip()->isEnabled());
                    QVERIFY(!w->RunCommand(ID_CROSSPARAM_CLEAR));
                    QVERIFY(!w->RunCommand(ID_CROSSPARAM_ORIGINAL));
                    w->OpenFiles({m_files[0]});
                    QCOMPARE(w->App().m_doc.GetBodyCount(), 2);
                }();
                QTest::keyClick(w->View(0), Qt::Key_Escape);
            },
            // Any stage, once it shows its progress and the run has printed a line: how long each
            // one lasts depends on the machine.
            [&] {
                const int lines = static_cast<int>(w->Console()->toPlainText().split('\n', Qt::SkipEmptyParts).size());
                return !w->StatusPane(0)->text().isEmpty() && w->ProgressBar()->value() > 0 && lines > linesBefore;
            });
        QVERIFY(!stage.isEmpty());
        QVERIFY2(!stage.contains("cancelled") && !stage.contains("Ready"), qPrintable(stage));
        QVERIFY2(linesDuring > linesBefore && !consoleLine.isEmpty(), qPrintable(consoleLine));
        Settle(200);

        const CrossParameterizationMethod* method = w->App().m_frame.Method("original");
        QVERIFY(method);
        QCOMPARE(method->LastReport().status, RunReport::Status::Cancelled);
        QVERIFY(!method->HasMapping());
        QCOMPARE(PublishedPaths(*w), 0);
        QVERIFY(w->Console()->toPlainText().contains("\ncancelled\n"));
        QVERIFY(w->StatusPane(0)->text().contains("cancelled"));
        QVERIFY(w->ProgressBar()->isHidden() && w->CancelButton()->isHidden());
        QVERIFY(w->Action(ID_CROSSPARAM_ORIGINAL)->isEnabled() && w->ControlStrip()->isEnabled());

        // The next run completes, with its closing box (and, when the map of this coarse pair
        // looks poor near some feature points, the warning box that names them).
        QStringList messages;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) messages << box->text();
                modal->close();
            }
        });
        closer.start();
        w->RunCommand(ID_CROSSPARAM_ORIGINAL);
        closer.stop();
        QVERIFY(!messages.isEmpty());
        QVERIFY2(messages.first().startsWith("End of Cross-Parameterization"),
                 qPrintable(messages.join(" | ")));
        QCOMPARE(method->LastReport().status, RunReport::Status::Completed);
        QVERIFY(method->HasMapping());
        QVERIFY(PublishedPaths(*w) > 0);
    }

    // Closing the window during a run stops the run first; the window closes once it has.
    void closingDuringARunCancelsItFirst() {
        auto w = ShowWindow();
        w->App().m_frame.m_bMapRefinement = false;
        w->OpenFiles(m_files);
        Settle(100);
        DuringRun(
            *w, 300, [&] { w->RunCommand(ID_CROSSPARAM_ORIGINAL); },
            [&] {
                w->close();
                QVERIFY(w->isVisible());
            });
        const CrossParameterizationMethod* method = w->App().m_frame.Method("original");
        QVERIFY(method);
        QCOMPARE(method->LastReport().status, RunReport::Status::Cancelled);
        Settle(100);
        QVERIFY(!w->isVisible());
    }

private:
    QTemporaryDir m_dir;
    QStringList m_files;
};

KELVARINO_GUI_TEST_MAIN(ProgressTest)
#include "progress_test.moc"
