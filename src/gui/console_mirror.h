#pragma once
// Mirrors the process's standard output into a text pane. Standard output is redirected into a
// pipe; a reader thread copies every chunk back to the original standard output and posts it to
// the pane, so the terminal still sees everything and a full pipe never blocks the GUI thread.

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

class ConsoleMirror : public QObject {
    Q_OBJECT
public:
    ConsoleMirror();
    ~ConsoleMirror() override;  // restores standard output and joins the reader

signals:
    void TextArrived(const QString& text);

private:
    void ReadLoop();

    int m_savedStdout = -1;
    int m_pipe[2] = {-1, -1};
    bool m_active = false;
    std::thread m_reader;
};
