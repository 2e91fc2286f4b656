#include "kernel/console.h"

#include <cstdio>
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
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}
