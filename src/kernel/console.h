#pragma once
// User-facing notifications. The core reports failures the user must see (a file that cannot
// be opened, ...) through this hook; the application layer routes it to a message box. Without
// a handler the text goes to standard error.

#include <cstdarg>
#include <functional>
#include <string>

using UserNotifyHandler = std::function<void(const std::string& text)>;

void SetUserNotifyHandler(UserNotifyHandler handler);  // null restores the default
void NotifyUser(const std::string& text);

// True for a console line that reports an error: it begins with "ERRO" (the spelling slips of a
// few fixed messages included), or with a routine name in parentheses followed by "ERRO".
bool IsErrorLine(const char* text);

// printf to standard output that adds one to errorCount for every error line (see IsErrorLine)
// it prints. The algorithm stages print through it so that a run can say how many errors it met.
void ConsolePrint(int& errorCount, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsolePrintV(int& errorCount, const char* format, va_list args);
