#pragma once
// Host without a screen: file dialogs take their answers from a queue prepared in advance,
// message boxes are printed (and kept), everything else is recorded so tests can look at it.

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host.h"

class HeadlessHost : public Host {
public:
    // Message boxes are printed to messageStream ("message box: TEXT"); null keeps them quiet.
    explicit HeadlessHost(std::FILE* messageStream = stderr) : m_messageStream(messageStream) {}

    // Answers for the next file dialogs, in order; a dialog with no answer left is cancelled.
    void QueueAnswer(const std::string& path) { m_answers.emplace_back(path); }
    void QueueCancel() { m_answers.emplace_back(std::nullopt); }

    // Runs the posted commands in the order they were posted, including any posted meanwhile.
    void DrainPosted(const std::function<void(int view, int commandId)>& run);

    void ShowMessageBox(const std::string& text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool AskFileName(const FileDialogRequest& request, std::string& path) override;
    void SetStatusPaneText(int pane, const std::string& text) override;
    void UpdateAllViews() override { ++m_updateCount; }
    void RedrawViewNow(int view) override;
    void PostCommandToView(int view, int commandId) override { m_posted.push_back({view, commandId}); }
    void ActivatePane(int view) override { m_activePane = view; }
    void SetWindowTitle(const std::string& title) override { m_title = title; }
    // Never cancels; prints the stages to m_progressStream when one is set.
    bool Progress(const std::string& stage, double fraction) override;
    void EndProgress() override;

    struct PostedCommand {
        int view;
        int commandId;
    };

    std::vector<std::string> m_messages;       // every message box text, in order
    std::vector<FileDialogRequest> m_dialogs;  // every dialog shown, in order
    std::string m_statusPanes[5];
    std::deque<PostedCommand> m_posted;
    int m_waitDepth = 0;  // begins minus ends; 0 when balanced
    int m_waitCount = 0;  // number of begins
    int m_updateCount = 0;
    int m_redrawCount[2] = {0, 0};
    int m_activePane = -1;
    std::string m_title;
    // Where the stages of long commands are shown (a terminal); null: nowhere. On one rewritten
    // line, or, when the console text shares the terminal, as a line per stage and second.
    std::FILE* m_progressStream = nullptr;
    bool m_progressOwnLines = false;

private:
    std::FILE* m_messageStream;
    std::deque<std::optional<std::string>> m_answers;
    bool m_progressShown = false;  // a rewritten progress line waits to be wiped
    std::string m_progressStage;
    double m_progressAt = 0.0;  // seconds of the steady clock at the last line printed
};
