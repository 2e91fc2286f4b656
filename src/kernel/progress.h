#pragma once
// Progress of a long command and the user's wish to stop it. The command's stages report through
// ReportProgress from their loops; whoever started the command decides what a report does (the
// desktop shows a bar and lets the window repaint, the command-line tool prints to a terminal)
// and may answer "stop". The stages stop at their next safe point and leave state that Clear can
// undo. Without a sink every report is a no-op answering "go on", so results never depend on one.

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // stage: what runs now, as the user reads it ("Matching paths"); fraction: 0 to 1 of that
    // stage, or -1 when unknown. False asks the command to stop.
    virtual bool Progress(const char* stage, double fraction) = 0;
};

// Makes sink the one ReportProgress talks to on this thread for the lifetime of the object; an
// inner scope hides the outer one until it ends. A null sink reports nowhere and never cancels.
class ProgressScope {
public:
    explicit ProgressScope(ProgressSink* sink);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // The sink answered "stop" at some report of this scope.
    bool Cancelled() const { return m_cancelled; }

private:
    friend bool ReportProgress(const char* stage, double fraction);
    friend bool ProgressCancelled();
    friend bool KeepProgressAlive();
    ProgressSink* m_sink;
    ProgressScope* m_outer;
    const char* m_stage = nullptr;
    double m_fraction = -1.0;
    long long m_nextNs = 0;  // the sink is not asked again before this (steady clock)
    bool m_cancelled = false;
};

// Cheap enough for a loop over nodes: the sink is asked at once when the stage changes and
// otherwise at most every few tens of milliseconds. False once the current scope's sink answered
// "stop" (then for good): the caller should stop at its next safe point.
bool ReportProgress(const char* stage, double fraction = -1.0);
// For a long loop that does not know the stage it works for: reports the current stage and
// fraction again (as ReportProgress, at most every few tens of milliseconds), so that the window
// stays live. Same answer as ReportProgress.
bool KeepProgressAlive();
// The current scope's sink answered "stop"; false outside a scope.
bool ProgressCancelled();
