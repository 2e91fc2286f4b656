/*
 * Keeps the notification handler in a function-local static, built on first use, and falls back to
 * standard error without one; ConsolePrint counts error lines from the format string alone.
 */
#include "kernel/console.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {
UserNotifyHandler& Handler() {
    static UserNotifyHandler handler;
    return handler;
}
}  // namespace

void SetUserNotifyHandler(UserNotifyHandler handler) { Handler() = std::move(handler); }

void NotifyUser(const std::string& text) {
    if (Handler()) {
        Handler()(text);
        return;
    }
    // Flushed first so that earlier output appears before the message when both streams share a
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsErrorLine(const char* text) {
    if (!text) return false;
    if (std::strncmp(text, "ERRO", 4) == 0) return true;
    return text[0] == '(' && std::strstr(text, ")ERRO") != nullptr;
}

void ConsolePrintV(int& errorCount, const char* format, va_list args) {
    if (IsErrorLine(format)) ++errorCount;
    std::vprintf(format, args);
}

void ConsolePrint(int& errorCount, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ConsolePrintV(errorCount, format, args);
    va_end(args);
}
