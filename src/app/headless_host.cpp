/*
 * Implements the screenless Host. File dialogs take their answers from a queue. Message boxes are
 * printed to the message stream and kept in m_messages. Progress goes to m_progressStream. The
 * other calls only store text or bump counters for tests to inspect. PostCommandToView only
 * appends to m_posted, and nothing runs until the caller drains the queue with DrainPosted.
 */
#include "app/headless_host.h"

#include <chrono>

#include "io/mesh_writers.h"

void HeadlessHost::DrainPosted(const std::function<void(int view, int commandId)>& run) {
    // Each command is popped before it runs, so a command that run posts itself lands at the back
    // of the deque and runs in the same drain.
    while (!m_posted.empty()) {
        PostedCommand c = m_posted.front();
        m_posted.pop_front();
        if (run) run(c.view, c.commandId);
    }
}

void HeadlessHost::ShowMessageBox(const std::string& text) {
    m_messages.push_back(text);
    if (!m_messageStream) return;
    std::fflush(stdout);  // keep the box after the console text that led to it
    std::fprintf(m_messageStream, "message box: %s%s", text.c_str(),
                 (!text.empty() && text.back() == '\n') ? "" : "\n");
    std::fflush(m_messageStream);
}

void HeadlessHost::BeginWaitCursor() {
    ++m_waitDepth;
    ++m_waitCount;
}

void HeadlessHost::EndWaitCursor() { --m_waitDepth; }

bool HeadlessHost::AskFileName(const FileDialogRequest& request, std::string& path) {
    m_dialogs.push_back(request);
    // A queued cancel (nullopt) is consumed and gives false. An empty queue gives false and
    // consumes nothing.
    if (m_answers.empty() || !m_answers.front()) {
        if (!m_answers.empty()) m_answers.pop_front();
        return false;
    }
    path = *m_answers.front();
    m_answers.pop_front();
    // Like a desktop dialog: a name typed without extension gets the default one.
    if (FileExtension(path).empty() && !request.defaultExtension.empty()) path += request.defaultExtension;
    return true;
}

void HeadlessHost::SetStatusPaneText(int pane, const std::string& text) {
    // Panes outside 0 to 4 are dropped, matching the five-element m_statusPanes array.
    if (pane >= 0 && pane < 5) m_statusPanes[pane] = text;
}

bool HeadlessHost::Progress(const std::string& stage, double fraction) {
    if (!m_progressStream) return true;
    char percent[16] = "...";
    // Rounds to the nearest percent: 0.456 gives "46%". A negative fraction such as -1 keeps
    // "...".
    if (fraction >= 0.0)
        std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(fraction * 100.0 + 0.5));
    // The console text so far comes first.
    std::fflush(stdout);
    if (m_progressOwnLines) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        // In line-per-stage mode, the same stage reported again within one second prints nothing.
        // A new stage prints at once, so each stage shows at most once a second.
        if (stage == m_progressStage && now - m_progressAt < 1.0) return true;
        m_progressStage = stage;
        m_progressAt = now;
        std::fprintf(m_progressStream, "[%s %s]\n", stage.c_str(), percent);
    } else {
        // Carriage return plus ESC[K moves to the line start and wipes it, so each report
        // overwrites the last one. m_progressShown tells EndProgress there is a line to wipe.
        std::fprintf(m_progressStream, "\r\033[K%s %s", stage.c_str(), percent);
        m_progressShown = true;
    }
    std::fflush(m_progressStream);
    return true;
}

void HeadlessHost::EndProgress() {
    m_progressStage.clear();
    // Only a rewritten line needs wiping; line-per-stage output stays as printed.
    if (!m_progressStream || !m_progressShown) return;
    std::fprintf(m_progressStream, "\r\033[K");
    std::fflush(m_progressStream);
    m_progressShown = false;
}

void HeadlessHost::RedrawViewNow(int view) {
    if (view == 0 || view == 1) ++m_redrawCount[view];
}
