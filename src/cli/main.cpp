// kelvarino-cli: the headless face of Kelvarino. Each sub-command lives in its own source file.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {
// Prints the four sub-command forms to standard error.
void Usage() {
    std::fprintf(stderr,
                 "usage: kelvarino-cli info FILE...\n"
                 "       kelvarino-cli run --method original|clustering MODEL1.obj MODEL2.obj MODEL1.fpt "
                 "MODEL2.fpt [options]\n"
                 "       kelvarino-cli remap MODEL1.obj MODEL2.obj IN.map --out RESULT.obj\n"
                 "       kelvarino-cli check MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt "
                 "[--method original|clustering]\n");
}
}  // namespace

int main(int argc, char** argv) {
    // With no sub-command name, usage is printed and 2 is returned, as for an unknown name below.
    if (argc < 2) {
        Usage();
        return 2;
    }
    // Each sub-command receives argc - 2 and argv + 2, so it sees only the words after its name:
    // "kelvarino-cli info a.obj" passes argc 1 and argv[0] "a.obj".
    if (std::strcmp(argv[1], "info") == 0) return CmdInfo(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "run") == 0) return CmdRun(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "remap") == 0) return CmdRemap(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "check") == 0) return CmdCheck(argc - 2, argv + 2);
    Usage();
    return 2;
}
