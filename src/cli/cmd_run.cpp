// kelvarino-cli run --method original|clustering MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt
//                   [--base-domain OUT.txt] [--models OUT.obj] [--out RESULT.obj] [--report REPORT.json]
//                   [--refine on|off] [--warp-start on|off] [--attributes on|off]
//
// Does what a user does in the desktop program: File > Import > OBJ Files twice, File > Import >
// Feature Points twice, Cross-Parameterization > Original (or Custering method), and with --models File > Export > OBJ
// Files (OUT.obj and OUT(2).obj, the refined models). The console text of the run goes to standard
// output, message boxes too ("message box: TEXT"). --base-domain then writes every constructed
// path of both models, one per line: "model i j v1 v2 ..." (model 1 or 2, slots from 1, node
// numbers from 1 in the refined meshes); a pair joined by several paths has one line per path, in
// path-number order. --out then runs File > Export > Final Result (model 1
// moved onto its image, with the vertices and faces of MODEL1.obj). At the end the run's figures
// are printed (stage times, counts, patches, failed nodes, L2 stretch of the map, flipped triangles
// of the result) and, with --report, written as JSON. --map writes where every vertex of model 1
// lands on model 2 (File > Export > Map). --refine off leaves the map as the method made it,
// without the refinement stage that follows mapping (on by default); --warp-start off keeps that
// stage to the method's map, without also refining from the feature-point warp and keeping the
// better of the two (on by default). --blend T makes --out the
// morph at t = T (File > Export > Blend at slider), aligned by the feature points unless --align
// off, as the desktop program's default is. When MODEL2.obj gives texture coordinates or normals
// per face corner, --out carries them over to every vertex of model 1 (interpolated at its image);
// --attributes off writes positions and faces only. A failed run names the feature points at
// fault, and a completed run whose map folds or stretches badly near some feature points ends with
// a warning naming them (on standard error and in the report; the exit status stays 0).
//
// Exit codes: 0 done; 1 unusable inputs; 2 bad command line (an output naming an input or another
// output included); 3 the pipeline stopped at a failure; 4 an output file could not be written.
// Outputs are checked for writability before the run, written to a temporary file beside the
// target and renamed over it when complete; a failed run writes only the report.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/blend.h"
#include "app/command_ids.h"
#include "app/headless_host.h"
#include "cli/commands.h"
#include "crossparam/method.h"
#include "io/feature_points.h"
#include "io/mesh_writers.h"
#include "io/safe_write.h"
#include "mesh/mesh_validity.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

constexpr int kUnusableInput = 1;
constexpr int kUsage = 2;
constexpr int kPipelineFailed = 3;
constexpr int kCannotWrite = 4;

void Usage() {
    std::fprintf(stderr,
                 "usage: kelvarino-cli run --method original|clustering MODEL1.obj MODEL2.obj MODEL1.fpt MODEL2.fpt\n"
                 "                         [--base-domain OUT.txt] [--models OUT.obj] [--out RESULT.obj]\n"
                 "                         [--report REPORT.json] [--map OUT.map] [--refine on|off]\n"
                 "                         [--warp-start on|off] [--blend T [--align on|off]] [--attributes on|off]\n");
}

struct Options {
    std::string method;
    std::vector<std::string> inputs;  // two models, two feature point files
    std::string baseDomain;
    std::string models;
    std::string out;
    std::string report;
    std::string map;
    bool refine = true;
    bool warpStart = true;
    double blend = -1.0;  // --blend T: --out gets the morph at t = T instead of the final result
    bool align = true;
    bool attributes = true;
};

// Node and face counts of the two models as read.
struct InputCounts {
    int nodes[2] = {0, 0};
    int faces[2] = {0, 0};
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
        } else if (std::strcmp(a, "--out") == 0) {
            if (!value(o.out)) return false;
        } else if (std::strcmp(a, "--report") == 0) {
            if (!value(o.report)) return false;
        } else if (std::strcmp(a, "--map") == 0) {
            if (!value(o.map)) return false;
        } else if (std::strcmp(a, "--blend") == 0) {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            o.blend = std::strtod(v.c_str(), &end);
            if (v.empty() || *end != '\0' || !(o.blend >= 0.0 && o.blend <= 1.0)) {
                std::fprintf(stderr, "run: --blend takes a number from 0 to 1, not '%s'\n", v.c_str());
                return false;
            }
        } else if (bool* flag = std::strcmp(a, "--align") == 0        ? &o.align
                                : std::strcmp(a, "--attributes") == 0 ? &o.attributes
                                : std::strcmp(a, "--refine") == 0     ? &o.refine
                                : std::strcmp(a, "--warp-start") == 0 ? &o.warpStart
                                                                      : nullptr) {
            std::string v;
            if (!value(v)) return false;
            if (v != "on" && v != "off") {
                std::fprintf(stderr, "run: %s takes on or off, not '%s'\n", a, v.c_str());
                return false;
            }
            *flag = v == "on";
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
    if (o.method != "original" && o.method != "clustering") {
        std::fprintf(stderr, "run: unknown method '%s' (available: original, clustering)\n", o.method.c_str());
        return false;
    }
    if (!o.models.empty() && !HasExtension(o.models, "obj")) {
        std::fprintf(stderr, "run: --models needs a file name ending in .obj\n");
        return false;
    }
    if (!o.out.empty() && !HasExtension(o.out, "obj")) {
        std::fprintf(stderr, "run: --out needs a file name ending in .obj\n");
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
bool CheckInputs(const Options& o, InputCounts& counts) {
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
        if (const std::string fault = DescribeModelFault(CheckMeshValidity(meshes[m])); !fault.empty()) {
            std::fprintf(stderr, "run: %s: the model cannot be used: %s\n", obj, fault.c_str());
            return false;
        }
        counts.nodes[m] = meshes[m].GetNodeCount();
        counts.faces[m] = meshes[m].GetFaceCount();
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

bool WriteBaseDomain(const std::string& path, CKelvarinoDoc& doc) {
    SafeFileWriter writer(path);
    std::FILE* f = writer.Open();
    if (!f) return false;
    KBody* bodies[2] = {doc.FirstBody(), doc.LastBody()};
    for (int m = 0; m < 2; ++m) {
        if (!bodies[m]) continue;
        for (int k = 0; k < kPairNum; ++k) {
            const PathSlot* slot = bodies[m]->m_pathSlots[k];
            if (!slot) continue;
            for (int p = 0; p < PathSlot::kMaxPaths && !slot->m_paths[p].IsEmpty(); ++p) {
                std::fprintf(f, "%d %d %d", m + 1, k / kFeatureSlotNum + 1, k % kFeatureSlotNum + 1);
                for (ZolObject* o : slot->m_paths[p])
                    if (o->m_nType == KIND_NODE) std::fprintf(f, " %d", static_cast<KMeshNode*>(o)->m_nIndex);
                std::fprintf(f, "\n");
            }
        }
    }
    return writer.Commit();
}

// Figures of one run, printed at the end and written by --report.
struct RunFigures {
    std::string method;
    std::string status;
    std::vector<std::pair<std::string, double>> times;  // stage seconds, "total" last
    MappingStats mapping;
    MapRefinementResult refinement;
    OptimizationFigures optimization;
    InputCounts loaded;
    int refinedNodes[2] = {0, 0}, refinedFaces[2] = {0, 0};
    int errorLines = 0;
    bool mapped = false;
    double stretch = 0.0;
    FlipCount flips;
    int resultNodes = 0;
    std::vector<int> suspects;  // 1-based slots the run points at, most likely first
    std::string warning;        // a completed run whose map looks poor near some feature points
};

void PrintFigures(const RunFigures& f, const Options& o) {
    const MappingStats& m = f.mapping;
    std::printf("---- run figures ----\n");
    std::printf("status: %s\n", f.status.c_str());
    std::printf("stage seconds:");
    for (size_t i = 0; i < f.times.size(); ++i) {
        std::string name = f.times[i].first;
        for (char& c : name)
            if (c == '_') c = ' ';
        std::printf("%s %s %.3f", i ? "," : "", name.c_str(), f.times[i].second);
    }
    std::printf(" (mapping stage: wire networks %.3f, parameterize %.3f, smoothing %.3f, mapping %.3f)\n",
                m.networkSeconds, m.parameterizeSeconds, m.smoothingSeconds, m.mappingSeconds);
    for (int k = 0; k < 2; ++k)
        std::printf("model %d: %d nodes, %d faces as read; %d nodes, %d faces after the run\n", k + 1,
                    f.loaded.nodes[k], f.loaded.faces[k], f.refinedNodes[k], f.refinedFaces[k]);
    std::printf("patches: %d (model 2: %d)\n", m.patchCount[0], m.patchCount[1]);
    std::printf(
        "failed nodes: %d (placed on the nearest face %d, given a neighbour's image %d, without image %d)\n",
        m.failedNodes, m.nearestFaceNodes, m.neighbourNodes, m.unmappedNodes);
    std::printf("folded faces of the refined model 1: %d as located, %d after relaxing %d images\n",
                m.foldedBefore, m.foldedAfter, m.relaxedNodes);
    if (f.mapped) {
        std::printf("L2 stretch of the map: %.4f\n", f.stretch);
        std::printf("flipped triangles: %d of %d (degenerate %d)\n", f.flips.flipped, f.flips.faces,
                    f.flips.degenerate);
    } else {
        std::printf("L2 stretch of the map: none (no mapping)\nflipped triangles: none (no mapping)\n");
    }
    if (!f.suspects.empty()) {
        std::printf("suspect feature points:");
        for (size_t i = 0; i < f.suspects.size(); ++i) std::printf("%s %d", i ? "," : "", f.suspects[i]);
        std::printf("\n");
    }
    if (!f.warning.empty()) std::printf("warning: %s\n", f.warning.c_str());
    if (f.optimization.ran)
        std::printf("optimization: stretch %.4f before, %.4f after; %d swaps, %d merges\n",
                    f.optimization.stretchBefore, f.optimization.stretchAfter, f.optimization.swaps,
                    f.optimization.merges);
    if (!o.out.empty()) std::printf("result: %s\n", o.out.c_str());
    if (!o.report.empty()) std::printf("report: %s\n", o.report.c_str());
}

std::string JsonString(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        r += c;
    }
    return r + "\"";
}

bool WriteReport(const std::string& path, const RunFigures& f, const Options& o) {
    SafeFileWriter writer(path);
    std::FILE* j = writer.Open();
    if (!j) return false;
    const MappingStats& m = f.mapping;
    std::fprintf(j, "{\n  \"method\": %s,\n  \"status\": %s,\n", JsonString(f.method).c_str(),
                 JsonString(f.status).c_str());
    std::fprintf(j, "  \"inputs\": [%s, %s, %s, %s],\n", JsonString(o.inputs[0]).c_str(),
                 JsonString(o.inputs[1]).c_str(), JsonString(o.inputs[2]).c_str(),
                 JsonString(o.inputs[3]).c_str());
    std::fprintf(j, "  \"result\": %s,\n", o.out.empty() ? "null" : JsonString(o.out).c_str());
    // The run's own stages, then the mapping stage's parts, then the whole run.
    std::fprintf(j, "  \"stage_seconds\": {");
    double total = 0.0;
    for (const auto& [name, seconds] : f.times) {
        if (name == "total") {
            total = seconds;
            continue;
        }
        std::fprintf(j, "%s: %.4f, ", JsonString(name).c_str(), seconds);
    }
    // A run with a stage of its own called "mapping" names the node location part apart, so that
    // no key appears twice.
    bool mappingStage = false;
    for (const auto& t : f.times) mappingStage = mappingStage || t.first == "mapping";
    std::fprintf(j,
                 "\"wire_networks\": %.4f, \"parameterize\": %.4f, \"smoothing\": %.4f, \"%s\": %.4f, "
                 "\"total\": %.4f},\n",
                 m.networkSeconds, m.parameterizeSeconds, m.smoothingSeconds,
                 mappingStage ? "locate_nodes" : "mapping", m.mappingSeconds, total);
    for (int k = 0; k < 2; ++k)
        std::fprintf(
            j,
            "  \"model%d\": {\"nodes\": %d, \"faces\": %d, \"refined_nodes\": %d, \"refined_faces\": %d},\n",
            k + 1, f.loaded.nodes[k], f.loaded.faces[k], f.refinedNodes[k], f.refinedFaces[k]);
    std::fprintf(j, "  \"patches\": %d,\n  \"patches_model2\": %d,\n", m.patchCount[0], m.patchCount[1]);
    std::fprintf(j,
                 "  \"failed_nodes\": %d,\n  \"failed_nodes_on_nearest_face\": %d,\n"
                 "  \"failed_nodes_from_neighbour\": %d,\n  \"unmapped_nodes\": %d,\n",
                 m.failedNodes, m.nearestFaceNodes, m.neighbourNodes, m.unmappedNodes);
    std::fprintf(j, "  \"smoothing_passes\": [%d, %d],\n  \"smoothing_moves\": [%d, %d],\n",
                 m.smoothingPasses[0], m.smoothingPasses[1], m.smoothingMoves[0], m.smoothingMoves[1]);
    std::fprintf(j, "  \"error_lines\": %d,\n", f.errorLines);
    std::fprintf(j, "  \"suspect_feature_points\": [");
    for (size_t i = 0; i < f.suspects.size(); ++i) std::fprintf(j, "%s%d", i ? ", " : "", f.suspects[i]);
    std::fprintf(j, "],\n  \"warning\": %s,\n", f.warning.empty() ? "null" : JsonString(f.warning).c_str());
    if (f.optimization.ran)
        std::fprintf(j,
                     "  \"optimization\": {\"stretch_before\": %.6f, \"stretch_after\": %.6f, \"swaps\": %d, "
                     "\"merges\": %d},\n",
                     f.optimization.stretchBefore, f.optimization.stretchAfter, f.optimization.swaps,
                     f.optimization.merges);
    std::fprintf(j,
                 "  \"refined_folded_as_located\": %d,\n  \"refined_folded_after_relaxing\": %d,\n"
                 "  \"relaxed_images\": %d,\n",
                 m.foldedBefore, m.foldedAfter, m.relaxedNodes);
    // Only when the stage ran, so that a run without it writes what it always wrote.
    if (const MapRefinementResult& r = f.refinement; r.ran)
        std::fprintf(j,
                     "  \"refinement\": {\"seconds\": %.4f, \"foldovers_before\": %d, \"foldovers_after\": %d, "
                     "\"stretch_before\": %.6f, \"stretch_after\": %.6f, \"symmetric_dirichlet_before\": %.6g, "
                     "\"symmetric_dirichlet_after\": %.6g, \"relaid_discs\": %d, \"warp_start\": \"%s\"},\n",
                     r.seconds, r.before.foldovers, r.after.foldovers, r.before.stretch, r.after.stretch,
                     r.before.symmetricDirichlet, r.after.symmetricDirichlet, r.relaidDiscs,
                     r.warpKept ? "kept" : r.warpTried ? "not kept" : o.warpStart ? "not tried" : "off");
    if (f.mapped)
        std::fprintf(
            j,
            "  \"l2_stretch\": %.6f,\n  \"flipped_triangles\": %d,\n  \"degenerate_triangles\": %d,\n"
            "  \"result_vertices\": %d,\n  \"result_faces\": %d\n}\n",
            f.stretch, f.flips.flipped, f.flips.degenerate, f.resultNodes,
            f.flips.faces + f.flips.degenerate);
    else
        std::fprintf(
            j,
            "  \"l2_stretch\": null,\n  \"flipped_triangles\": null,\n  \"degenerate_triangles\": null,\n"
            "  \"result_vertices\": 0,\n  \"result_faces\": 0\n}\n");
    return writer.Commit();
}

// The files the run would write, each under its option's name; --models writes two.
std::vector<std::pair<std::string, std::string>> Outputs(const Options& o) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!o.models.empty()) {
        out.push_back({"--models", o.models});
        out.push_back({"--models", SecondModelPath(o.models)});
    }
    if (!o.baseDomain.empty()) out.push_back({"--base-domain", o.baseDomain});
    if (!o.out.empty()) out.push_back({"--out", o.out});
    if (!o.report.empty()) out.push_back({"--report", o.report});
    if (!o.map.empty()) out.push_back({"--map", o.map});
    return out;
}

// An output naming an input, or two outputs naming one file, would destroy data or mix results:
// refused before anything is read or written.
bool OutputsAreDistinct(const Options& o) {
    const auto outputs = Outputs(o);
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& in : o.inputs)
            if (SameFile(outputs[i].second, in)) {
                std::fprintf(stderr, "run: %s %s names the input file %s; nothing was written\n",
                             outputs[i].first.c_str(), outputs[i].second.c_str(), in.c_str());
                return false;
            }
        for (size_t j = i + 1; j < outputs.size(); ++j)
            if (SameFile(outputs[i].second, outputs[j].second)) {
                std::fprintf(stderr, "run: %s and %s name the same file %s; nothing was written\n",
                             outputs[i].first.c_str(), outputs[j].first.c_str(), outputs[i].second.c_str());
                return false;
            }
    }
    return true;
}

// Found before the run, not after minutes of work.
bool OutputsAreWritable(const Options& o) {
    for (const auto& [option, path] : Outputs(o))
        if (const std::string why = WhyNotWritable(path); !why.empty()) {
            std::fprintf(stderr, "run: %s %s cannot be written: %s\n", option.c_str(), path.c_str(), why.c_str());
            return false;
        }
    return true;
}

}  // namespace

int CmdRun(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return kUsage;
    }
    if (!OutputsAreDistinct(o)) return kUsage;
    if (!OutputsAreWritable(o)) return kCannotWrite;
    InputCounts counts;
    if (!CheckInputs(o, counts)) return kUnusableInput;

    HeadlessHost host(stdout);
    // Stages with their progress for a person watching; logs and pipes get the console text only.
    if (isatty(fileno(stderr))) host.m_progressStream = stderr;
    host.m_progressOwnLines = isatty(fileno(stdout));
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
    app.m_frame.m_bMapRefinement = o.refine;
    app.m_frame.m_bWarpStart = o.warpStart;
    app.m_frame.m_bTransferAttributes = o.attributes;
    const int command = o.method == "clustering" ? ID_CROSSPARAM_CLUSTERING : ID_CROSSPARAM_ORIGINAL;
    if (!run(command)) {
        std::fflush(stdout);
        std::fprintf(stderr, "run: the %s method is not available\n", o.method.c_str());
        return kPipelineFailed;
    }
    std::fflush(stdout);
    const CrossParameterizationMethod* method = app.m_frame.Method(o.method);
    const RunReport report = method ? method->LastReport() : RunReport();

    int code = report.status == RunReport::Status::Completed && report.mapped ? 0 : kPipelineFailed;
    // The frame refuses some inputs before the method starts; say that, not "did not run".
    const std::string& failure =
        !app.m_frame.m_lastRunRefusal.empty() ? app.m_frame.m_lastRunRefusal : report.failure;
    if (code != 0) std::fprintf(stderr, "run: the pipeline stopped: %s\n", failure.c_str());
    if (code == 0 && app.m_frame.m_diagnosis.warning)
        std::fprintf(stderr, "run: warning: %s\n", app.m_frame.m_diagnosis.advice.c_str());
    // A failed run leaves the user's existing files as they were; only the report tells of it.
    const bool writeResults = code == 0;

    if (writeResults && !o.models.empty()) {
        const size_t boxes = host.m_messages.size();
        host.QueueAnswer(o.models);
        run(ID_EXPORT_OBJ);
        std::fflush(stdout);
        if (host.m_messages.size() != boxes) {
            std::fprintf(stderr, "run: %s: the models could not be written\n", o.models.c_str());
            code = code ? code : kCannotWrite;
        }
    }
    if (writeResults && !o.baseDomain.empty() && !WriteBaseDomain(o.baseDomain, app.m_doc)) {
        std::fprintf(stderr, "run: %s: cannot write the base domain\n", o.baseDomain.c_str());
        code = code ? code : kCannotWrite;
    }
    if (writeResults && !o.map.empty()) {
        const size_t boxes = host.m_messages.size();
        host.QueueAnswer(o.map);
        run(ID_EXPORT_MAP);
        std::fflush(stdout);
        if (host.m_messages.size() != boxes) {
            std::fprintf(stderr, "run: %s: the map could not be written: %s\n", o.map.c_str(),
                         host.m_messages.back().c_str());
            code = code ? code : kCannotWrite;
        }
    }
    // Last: the final result moves model 1 onto its image, which the exports above must not see.
    if (writeResults && !o.out.empty()) {
        const size_t boxes = host.m_messages.size();
        host.QueueAnswer(o.out);
        // With --blend the file is File > Export > Blend at slider with the slider at T.
        if (o.blend >= 0.0) {
            app.m_frame.m_bAlignMorph = o.align;
            app.m_frame.m_blendT = o.blend;
            run(ID_EXPORT_BLEND);
        } else {
            run(ID_EXPORT_FINAL_RESULT);
        }
        std::fflush(stdout);
        if (host.m_messages.size() != boxes) {
            std::fprintf(stderr, "run: %s: the %s could not be written\n", o.out.c_str(),
                         o.blend >= 0.0 ? "blend" : "final result");
            code = code ? code : kCannotWrite;
        }
    }

    RunFigures figures;
    figures.method = o.method;
    figures.status = report.status == RunReport::Status::Completed ? "completed" : failure;
    figures.loaded = counts;
    figures.times = report.stageSeconds;
    figures.mapping = report.mapping;
    figures.refinement = report.refinement;
    figures.optimization = report.optimization;
    figures.errorLines = report.errorLines;
    figures.suspects = app.m_frame.m_diagnosis.suspects;
    if (app.m_frame.m_diagnosis.warning) figures.warning = app.m_frame.m_diagnosis.advice;
    for (int k = 0; k < 2; ++k) {
        const KMeshPatch* mesh = app.m_frame.ModelMesh(k);
        figures.refinedNodes[k] = mesh ? mesh->GetNodeCount() : 0;
        figures.refinedFaces[k] = mesh ? mesh->GetFaceCount() : 0;
    }
    if (std::unique_ptr<KMeshPatch> result = BuildFinalResultMesh(app.m_frame)) {
        // The figures describe the file the user gets, to its last written digit.
        double largest = 0.0;
        for (KMeshNode* n : Items<KMeshNode>(result->m_nodeList))
            for (double v : n->m_mappedCoord) largest = std::max(largest, std::fabs(v));
        for (KMeshNode* n : Items<KMeshNode>(result->m_nodeList))
            for (int c = 0; c < 3; ++c)
                n->m_coord[c] = n->m_mappedCoord[c] = FinalResultFileValue(n->m_mappedCoord[c], largest);
        figures.mapped = true;
        figures.resultNodes = result->GetNodeCount();
        figures.stretch = ComputeStretch(result.get(), false);
        figures.flips = CountFlippedTriangles(*result, *app.m_frame.ModelMesh(1));
    }
    PrintFigures(figures, o);
    std::fflush(stdout);
    if (!o.report.empty() && !WriteReport(o.report, figures, o)) {
        std::fprintf(stderr, "run: %s: cannot write the report\n", o.report.c_str());
        code = code ? code : kCannotWrite;
    }
    return code;
}
