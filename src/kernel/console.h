#pragma once
// User-facing notifications. The core reports failures the user must see (a file that cannot
// be opened, ...) through this hook; the application layer routes it to a message box. Without
// a handler the text goes to standard error.

#include <functional>
#include <string>

using UserNotifyHandler = std::function<void(const std::string& text)>;

void SetUserNotifyHandler(UserNotifyHandler handler);  // null restores the default
void NotifyUser(const std::string& text);
