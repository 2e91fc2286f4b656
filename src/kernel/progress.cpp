#include "kernel/progress.h"

#include <chrono>
#include <cstring>

namespace {

thread_local ProgressScope* g_scope = nullptr;

// Often enough for a smooth bar and a quick answer to Esc, rarely enough to cost nothing.
constexpr long long kIntervalNs = 30'000'000;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ProgressScope::ProgressScope(ProgressSink* sink) : m_sink(sink), m_outer(g_scope) { g_scope = this; }

ProgressScope::~ProgressScope() { g_scope = m_outer; }

bool ReportProgress(const char* stage, double fraction) {
    ProgressScope* s = g_scope;
    if (!s || !s->m_sink) return true;
    if (s->m_cancelled) return false;
    const bool newStage =
        stage != s->m_stage && (!s->m_stage || !stage || std::strcmp(stage, s->m_stage) != 0);
    const long long now = NowNs();
    if (!newStage && now < s->m_nextNs) return true;
    s->m_stage = stage;
    s->m_fraction = fraction;
    if (!s->m_sink->Progress(stage ? stage : "", fraction)) s->m_cancelled = true;
    // Measured after the sink: the time it spent repainting does not count as work.
    s->m_nextNs = NowNs() + kIntervalNs;
    return !s->m_cancelled;
}

bool KeepProgressAlive() {
    ProgressScope* s = g_scope;
    if (!s) return true;
    if (s->m_cancelled) return false;
    // The loops that call this do little per call: the clock is read on every 64th only.
    thread_local unsigned calls = 0;
    if (!s->m_sink || !s->m_stage || (++calls & 63u) != 0) return true;
    return ReportProgress(s->m_stage, s->m_fraction);
}

bool ProgressCancelled() { return g_scope && g_scope->m_cancelled; }
