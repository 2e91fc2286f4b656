#include <cstdio>

#include "cli/commands.h"

int CmdInfo(int, char**) {
    std::fprintf(stderr, "info: not available yet\n");
    return 1;
}
