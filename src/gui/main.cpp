// kelvarino [FILE ...] [--run original|clustering] [--screenshot OUT.png]
// Files are opened as if dropped on the window, in the order given. --run original runs the
// direct method once they are loaded; --screenshot saves the main window once everything is
// drawn and quits.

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
            a.run << args[++i];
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
        std::fprintf(stderr, "usage: kelvarino [FILE ...] [--run original|clustering] [--screenshot OUT.png]\n");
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
        for (const QString& method : args.run) {
            if (method == "original") {
                if (!window.RunCommand(ID_CROSSPARAM_ORIGINAL))
                    std::printf("WARNING: \"Original\" is not available in this build\n");
            } else if (method == "clustering") {
                if (!window.RunCommand(ID_CROSSPARAM_CLUSTERING))
                    std::printf("WARNING: \"Custering method\" is not available in this build\n");
            } else {
                std::fprintf(stderr, "unknown method: %s\n", qPrintable(method));
                status = 2;
            }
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
