#include <cstdio>

#include "cli/commands.h"

int CmdRun(int, char**) {
    std::fprintf(stderr, "run: not available yet\n");
    return 1;
}
