// kelvarino [FILE ...] [--run COMMAND[,COMMAND...]] [--blend T] [--align on|off] [--unaligned]
//           [--view distortion] [--screenshot OUT.png]
// Files are opened as if dropped on the window, in the order given. --run then runs the
// Cross-Parameterization commands named, in order (original, clustering, clear, check; the option may be
// repeated), so that sequences such as --run original,clear,original can be scripted; --blend
// moves the morph slider to T (0 to 1, in its steps of 0.05); --unaligned blends the models'
// coordinates as they are, for this session, instead of aligning them by the feature points
// (--align off says the same, --align on aligns whatever the saved setting);
// --view distortion then switches View > Map distortion on;
// --screenshot saves the main window once everything is drawn and quits.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QSlider>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/control_panel.h"
#include "gui/gl_setup.h"
#include "gui/main_window.h"

namespace {

struct Arguments {
    QStringList files;
    QStringList run;
    QString screenshot;
    QStringList views;  // --view: displays switched on after the runs
    double blend = -1;  // none
    bool unaligned = false;
    bool aligned = false;  // --align on: aligned for this session whatever the saved setting
    bool ok = true;
};

Arguments Parse(const QStringList& args) {
    Arguments a;
    for (int i = 1; i < args.size(); ++i) {
        const QString& s = args[i];
        if (s == "--run" && i + 1 < args.size()) {
            for (const QString& command : args[++i].split(',', Qt::SkipEmptyParts)) a.run << command.trimmed();
        } else if (s == "--blend" && i + 1 < args.size()) {
            bool number = false;
            a.blend = args[++i].toDouble(&number);
            if (!number || a.blend < 0 || a.blend > 1) {
                std::fprintf(stderr, "--blend needs a number from 0 to 1\n");
                a.ok = false;
            }
        } else if (s == "--unaligned") {
            a.unaligned = true;
        } else if (s == "--align" && i + 1 < args.size()) {
            const QString v = args[++i];
            if (v != "on" && v != "off") {
                std::fprintf(stderr, "--align takes on or off\n");
                a.ok = false;
            }
            a.unaligned = v == "off";
            a.aligned = v == "on";
        } else if (s == "--view" && i + 1 < args.size()) {
            a.views << args[++i];
            if (a.views.back() != "distortion") {
                std::fprintf(stderr, "--view takes distortion\n");
                a.ok = false;
            }
        } else if (s == "--screenshot" && i + 1 < args.size()) {
            a.screenshot = args[++i];
        } else if (s.startsWith("--")) {
            std::fprintf(stderr, "unknown option: %s\n", qPrintable(s));
            a.ok = false;
        } else {
            a.files << s;
        }
    }
    return a;
}

// The Cross-Parameterization command a --run word names; 0 for none.
int RunWordCommand(const QString& name) {
    if (name == "original") return ID_CROSSPARAM_ORIGINAL;
    if (name == "clustering") return ID_CROSSPARAM_CLUSTERING;
    if (name == "clear") return ID_CROSSPARAM_CLEAR;
    if (name == "check") return ID_CROSSPARAM_CHECK;
    return 0;
}

// Lets queued work (posted commands, paints) run before the next step.
void Settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    SetDefaultSurfaceFormat();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kelvarino");
    const Arguments args = Parse(app.arguments());
    if (!args.ok) {
        std::fprintf(stderr, "usage: kelvarino [FILE ...] [--run COMMAND[,COMMAND...]] [--blend T] [--align on|off] [--unaligned] "
                             "[--view distortion] [--screenshot OUT.png]\n");
        return 2;
    }
    InitBitmapFont();

    CMainFrameWindow::Options options;
    options.quietMessageBoxes = !args.screenshot.isEmpty();
    CMainFrameWindow window(options);
    if (args.unaligned) window.App().m_frame.m_bAlignMorph = false;
    if (args.aligned) window.App().m_frame.m_bAlignMorph = true;
    window.showMaximized();
    // Without a window manager (Xvfb) maximizing does nothing: take the screen ourselves.
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        if (window.width() < area.width() * 3 / 4 || window.height() < area.height() * 3 / 4)
            window.setGeometry(area);
    }

    int status = 0;
    QTimer::singleShot(0, &window, [&] {
        Settle();
        if (!args.files.isEmpty()) window.OpenFiles(args.files);
        Settle();
        for (const QString& command : args.run) {
            const int id = RunWordCommand(command);
            if (id == 0) {
                std::fprintf(stderr, "unknown command: %s (available: original, clustering, clear, check)\n",
                             qPrintable(command));
                status = 2;
                break;
            }
            if (!window.RunCommand(id))
                std::printf("WARNING: \"%s\" is not available in this build\n", qPrintable(command));
            std::fflush(stdout);
            Settle();
        }
        if (args.blend >= 0) {
            auto* panel = static_cast<CControlPanel*>(window.ControlStrip());
            panel->m_slider->setValue(static_cast<int>(std::lround(args.blend * 20)));
            Settle();
        }
        for (const QString& view : args.views) {
            if (view == "distortion") window.RunCommand(ID_VIEW_MAP_DISTORTION);
            std::fflush(stdout);
            Settle();
        }
        if (args.screenshot.isEmpty()) return;
        Settle(10);
        window.UpdateAllViews();
        Settle();
        if (!window.grab().save(args.screenshot)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.screenshot));
            status = 1;
        }
        QApplication::quit();
    });
    const int rc = app.exec();
    return status ? status : rc;
}
