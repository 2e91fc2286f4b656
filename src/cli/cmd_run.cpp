// kelvarino-cli run --method original MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt
//                   [--base-domain OUT.txt] [--models OUT.obj]
//
// Does what a user does in the desktop program: File > Import > OBJ Files twice, File > Import >
// Feature Points twice, Cross-Parameterization > Original, and with --models File > Export > OBJ
// Files (OUT.obj and OUT(2).obj, the refined models). The console text of the run goes to standard
// output, message boxes too ("message box: TEXT"). --base-domain then writes every constructed
// path of both models, one per line: "model i j v1 v2 ..." (model 1 or 2, slots from 1, node
// numbers from 1 in the refined meshes).
//
// Exit codes: 0 done; 1 unusable inputs; 2 bad command line; 3 the pipeline stopped at a failure;
// 4 an output file could not be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/headless_host.h"
#include "cli/commands.h"
#include "crossparam/direct/direct_cross_parameterization.h"
#include "io/feature_points.h"
#include "io/mesh_writers.h"
#include "mesh/mesh_patch.h"

namespace {

constexpr int kUnusableInput = 1;
constexpr int kUsage = 2;
constexpr int kPipelineFailed = 3;
constexpr int kCannotWrite = 4;

void Usage() {
    std::fprintf(stderr,
                 "usage: kelvarino-cli run --method original MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt\n"
                 "                         [--base-domain OUT.txt] [--models OUT.obj]\n");
}

struct Options {
    std::string method;
    std::vector<std::string> inputs;  // two models, two feature point files
    std::string baseDomain;
    std::string models;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "run: %s needs a value\n", a);
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (std::strcmp(a, "--method") == 0) {
            if (!value(o.method)) return false;
        } else if (std::strcmp(a, "--base-domain") == 0) {
            if (!value(o.baseDomain)) return false;
        } else if (std::strcmp(a, "--models") == 0) {
            if (!value(o.models)) return false;
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "run: unknown option %s\n", a);
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.method.empty()) {
        std::fprintf(stderr, "run: --method is required\n");
        return false;
    }
    if (o.method != "original") {
        std::fprintf(stderr, "run: unknown method '%s' (available: original)\n", o.method.c_str());
        return false;
    }
    if (!o.models.empty() && !HasExtension(o.models, "obj")) {
        std::fprintf(stderr, "run: --models needs a file name ending in .obj\n");
        return false;
    }
    if (o.inputs.size() != 4) {
        std::fprintf(stderr, "run: expected MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt, got %zu file(s)\n",
                     o.inputs.size());
        return false;
    }
    return true;
}

bool Readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Checks the inputs on copies read apart from the run, so that a refused run leaves no trace in
// the console text of the real one. Prints why and returns false when they cannot be used.
bool CheckInputs(const Options& o) {
    for (const std::string& path : o.inputs)
        if (!Readable(path)) {
            std::fprintf(stderr, "run: %s: cannot open the file\n", path.c_str());
            return false;
        }
    KMeshPatch meshes[2];
    FeaturePointTable tables[2];
    for (int m = 0; m < 2; ++m) {
        const char* obj = o.inputs[m].c_str();
        const char* fpt = o.inputs[2 + m].c_str();
        if (!meshes[m].InputOBJFile(obj) || meshes[m].GetFaceCount() == 0) {
            std::fprintf(stderr, "run: %s: no mesh could be read\n", obj);
            return false;
        }
        for (KMeshFace* f : Items<KMeshFace>(meshes[m].m_faceList))
            if (f->m_nEdgeNum != 3) {
                std::fprintf(stderr, "run: %s: face %d is not a triangle\n", obj, f->m_nIndex);
                return false;
            }
        if (const int open = meshes[m].CountBoundaryEdges(); open > 0) {
            std::fprintf(stderr, "run: %s: the mesh is not closed (%d boundary edges)\n", obj, open);
            return false;
        }
        FeaturePointReadResult result;
        if (!ReadFeaturePointFile(fpt, meshes[m], tables[m], &result)) {
            std::fprintf(stderr, "run: %s: cannot open the file\n", fpt);
            return false;
        }
        if (result.rejectedLines > 0) {
            std::fprintf(stderr, "run: %s: %d line(s) name no vertex, edge or face of %s\n", fpt,
                         result.rejectedLines, obj);
            return false;
        }
        if (result.slotsSet == 0) {
            std::fprintf(stderr, "run: %s: no feature point\n", fpt);
            return false;
        }
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j)
                if (tables[m][i].type == 0 && tables[m][i].node == tables[m][j].node &&
                    tables[m][j].type == 0) {
                    std::fprintf(stderr, "run: %s: slots %d and %d name the same vertex\n", fpt, i + 1,
                                 j + 1);
                    return false;
                }
    }
    for (int k = 0; k < kFeatureSlotNum; ++k)
        if (tables[0][k].IsEmpty() != tables[1][k].IsEmpty()) {
            const int set = tables[0][k].IsEmpty() ? 3 : 2;
            std::fprintf(stderr, "run: feature point slot %d is set in %s but not in %s\n", k + 1,
                         o.inputs[set].c_str(), o.inputs[set == 2 ? 3 : 2].c_str());
            return false;
        }
    return true;
}

const char* Describe(DirectCrossParameterization::RunStatus status) {
    using S = DirectCrossParameterization::RunStatus;
    switch (status) {
        case S::NotRun:
            return "the direct method did not run";
        case S::BadInput:
            return "the feature points do not name vertices alike on both models";
        case S::MakeSimpleFailed:
            return "the path network could not be joined on model 2";
        case S::MissingSide:
            return "a side of the base domain was missing after triangulation";
        case S::MissingAfterFlip:
            return "a side of the base domain was missing after flipping";
        case S::Completed:
            return "completed";
    }
    return "unknown";
}

bool WriteBaseDomain(const std::string& path, CKelvarinoDoc& doc) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    KBody* bodies[2] = {doc.FirstBody(), doc.LastBody()};
    for (int m = 0; m < 2; ++m) {
        if (!bodies[m]) continue;
        for (int k = 0; k < kPairNum; ++k) {
            const PathSlot* slot = bodies[m]->m_pathSlots[k];
            if (!slot || !slot->HasPath()) continue;
            std::fprintf(f, "%d %d %d", m + 1, k / kFeatureSlotNum + 1, k % kFeatureSlotNum + 1);
            for (ZolObject* o : slot->m_paths[0])
                if (o->m_nType == KIND_NODE) std::fprintf(f, " %d", static_cast<KMeshNode*>(o)->m_nIndex);
            std::fprintf(f, "\n");
        }
    }
    return std::fclose(f) == 0;
}

}  // namespace

int CmdRun(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return kUsage;
    }
    if (!CheckInputs(o)) return kUnusableInput;

    HeadlessHost host(stdout);
    CKelvarinoApp app(host);
    auto run = [&](int id) {
        const bool ok = app.Execute(id);
        // Commands posted to the views (zoom, orientation) run after the one that posted them.
        host.DrainPosted([&](int view, int command) { app.Execute(command, view); });
        return ok;
    };
    for (int i = 0; i < 4; ++i) {
        host.QueueAnswer(o.inputs[i]);
        run(i < 2 ? ID_IMPORT_OBJ : ID_IMPORT_FEATURE_POINTS);
    }
    if (app.m_doc.GetBodyCount() != 2 || app.m_frame.m_featurePointState != 2) {
        std::fflush(stdout);
        std::fprintf(stderr, "run: the models and feature points did not load\n");
        return kUnusableInput;
    }
    if (!run(ID_CROSSPARAM_ORIGINAL)) {
        std::fflush(stdout);
        std::fprintf(stderr, "run: the Original command is not available\n");
        return kPipelineFailed;
    }
    std::fflush(stdout);
    auto* method = dynamic_cast<DirectCrossParameterization*>(app.m_frame.m_pDirectMethod.get());
    const auto status = method ? method->LastRunStatus() : DirectCrossParameterization::RunStatus::NotRun;

    int code = status == DirectCrossParameterization::RunStatus::Completed ? 0 : kPipelineFailed;
    if (code != 0) std::fprintf(stderr, "run: the pipeline stopped: %s\n", Describe(status));

    if (!o.models.empty()) {
        const size_t boxes = host.m_messages.size();
        host.QueueAnswer(o.models);
        run(ID_EXPORT_OBJ);
        std::fflush(stdout);
        if (host.m_messages.size() != boxes) {
            std::fprintf(stderr, "run: %s: the models could not be written\n", o.models.c_str());
            code = code ? code : kCannotWrite;
        }
    }
    if (!o.baseDomain.empty() && !WriteBaseDomain(o.baseDomain, app.m_doc)) {
        std::fprintf(stderr, "run: %s: cannot write the base domain\n", o.baseDomain.c_str());
        code = code ? code : kCannotWrite;
    }
    return code;
}
