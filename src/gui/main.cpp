// kelvarino [FILE ...] [--run COMMAND[,COMMAND...]] [--screenshot OUT.png]
// Files are opened as if dropped on the window, in the order given. --run then runs the
// Cross-Parameterization commands named, in order (original, clustering, clear; the option may be
// repeated), so that sequences such as --run original,clear,original can be scripted;
// --screenshot saves the main window once everything is drawn and quits.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "gui/gl_setup.h"
#include "gui/main_window.h"

namespace {

struct Arguments {
    QStringList files;
    QStringList run;
    QString screenshot;
    bool ok = true;
};

Arguments Parse(const QStringList& args) {
    Arguments a;
    for (int i = 1; i < args.size(); ++i) {
        const QString& s = args[i];
        if (s == "--run" && i + 1 < args.size()) {
            for (const QString& command : args[++i].split(',', Qt::SkipEmptyParts)) a.run << command.trimmed();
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
        std::fprintf(stderr, "usage: kelvarino [FILE ...] [--run COMMAND[,COMMAND...]] [--screenshot OUT.png]\n");
        return 2;
    }
    InitBitmapFont();

    CMainFrameWindow::Options options;
    options.quietMessageBoxes = !args.screenshot.isEmpty();
    CMainFrameWindow window(options);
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
                std::fprintf(stderr, "unknown command: %s (available: original, clustering, clear)\n",
                             qPrintable(command));
                status = 2;
                break;
            }
            if (!window.RunCommand(id))
                std::printf("WARNING: \"%s\" is not available in this build\n", qPrintable(command));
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
