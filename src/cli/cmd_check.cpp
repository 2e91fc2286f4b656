// kelvarino-cli check MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt [--method original|clustering]
//
// Cross-Parameterization > Check feature points without the desktop: loads the two models and
// their feature points as the desktop program does, reports slots set on one model only, two
// slots on one vertex, gaps, slots on open or non-manifold parts, then builds the chosen method's
// base domain alone (original by default) and says whether it closes, naming the suspect feature
// points when it does not.
//
// Exit codes: 0 a run would complete; 1 unusable inputs; 2 bad command line; 3 a run would not
// complete (a problem was found or the base domain does not close).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/feature_point_check_command.h"
#include "app/headless_host.h"
#include "cli/commands.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: kelvarino-cli check MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt [--method "
                 "original|clustering]\n");
}

bool Readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

int CmdCheck(int argc, char** argv) {
    std::string method = "original";
    std::vector<std::string> inputs;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--method") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "check: --method needs a value\n");
                Usage();
                return 2;
            }
            method = argv[++i];
            if (method != "original" && method != "clustering") {
                std::fprintf(stderr, "check: unknown method '%s' (available: original, clustering)\n",
                             method.c_str());
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "check: unknown option %s\n", argv[i]);
            Usage();
            return 2;
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.size() != 4) {
        std::fprintf(stderr, "check: expected MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt, got %zu file(s)\n",
                     inputs.size());
        Usage();
        return 2;
    }
    for (const std::string& path : inputs)
        if (!Readable(path)) {
            std::fprintf(stderr, "check: %s: cannot open the file\n", path.c_str());
            return 1;
        }

    HeadlessHost host(stdout);
    CKelvarinoApp app(host);
    for (int i = 0; i < 4; ++i) {
        host.QueueAnswer(inputs[i]);
        app.Execute(i < 2 ? ID_IMPORT_OBJ : ID_IMPORT_FEATURE_POINTS);
        host.DrainPosted([&](int view, int command) { app.Execute(command, view); });
    }
    for (int m = 0; m < 2; ++m) {
        const KMeshPatch* mesh = app.m_frame.ModelMesh(m);
        if (!mesh || mesh->GetFaceCount() == 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "check: %s: no usable mesh could be read\n", inputs[m].c_str());
            return 1;
        }
    }
    if (app.m_frame.m_featurePointState != 2) {
        std::fflush(stdout);
        std::fprintf(stderr, "check: the feature points did not load\n");
        return 1;
    }
    const FeaturePointCheck check = CheckFeaturePoints(app.m_frame, {method});
    std::fflush(stdout);
    if (!check.ready) return 1;
    return check.WouldComplete() ? 0 : 3;
}
