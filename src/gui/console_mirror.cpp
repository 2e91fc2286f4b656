#include "gui/console_mirror.h"

#include <unistd.h>

#include <cstdio>

ConsoleMirror::ConsoleMirror() {
    std::fflush(stdout);
    if (pipe(m_pipe) != 0) return;
    m_savedStdout = dup(STDOUT_FILENO);
    if (m_savedStdout < 0 || dup2(m_pipe[1], STDOUT_FILENO) < 0) {
        close(m_pipe[0]);
        close(m_pipe[1]);
        if (m_savedStdout >= 0) close(m_savedStdout);
        m_savedStdout = -1;
        return;
    }
    close(m_pipe[1]);
    m_pipe[1] = -1;
    // A pipe makes stdout fully buffered; lines must show as they are printed.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    m_active = true;
    m_reader = std::thread([this] { ReadLoop(); });
}

ConsoleMirror::~ConsoleMirror() {
    if (!m_active) return;
    std::fflush(stdout);
    // Putting the original back closes the pipe's last write end: the reader sees end of file.
    dup2(m_savedStdout, STDOUT_FILENO);
    m_reader.join();
    close(m_pipe[0]);
    close(m_savedStdout);
}

void ConsoleMirror::ReadLoop() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(m_savedStdout, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) break;
            done += w;
        }
        emit TextArrived(QString::fromLocal8Bit(buffer, static_cast<int>(n)));
    }
}
