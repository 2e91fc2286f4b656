// kelvarino-cli remap MODEL1.obj MODEL2.obj IN.map --out RESULT.obj [--attributes on|off]
//
// Rebuilds the final result of a run from its map (kelvarino-cli run --map, File > Export > Map)
// without running a method: model 1's faces, every vertex at the point of model 2 its map entry
// names. The file is written as File > Export > Final Result writes it, with MODEL2.obj's texture
// coordinates and normals carried over unless --attributes off.
//
// Exit codes: 0 done; 1 unusable inputs (unreadable model, a map that does not fit); 2 bad
// command line; 4 the result could not be written.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/map_export.h"
#include "cli/commands.h"
#include "io/map_file.h"
#include "io/mesh_writers.h"
#include "io/safe_write.h"
#include "mesh/mesh_patch.h"

namespace {

void Usage() {
    std::fprintf(stderr, "usage: kelvarino-cli remap MODEL1.obj MODEL2.obj IN.map --out RESULT.obj [--attributes on|off]\n");
}

}  // namespace

int CmdRemap(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string out;
    bool attributes = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--attributes") == 0 && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "on" && v != "off") {
                std::fprintf(stderr, "remap: --attributes takes on or off, not '%s'\n", v.c_str());
                return 2;
            }
            attributes = v == "on";
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "remap: unknown option %s\n", argv[i]);
            Usage();
            return 2;
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.size() != 3 || out.empty() || !HasExtension(out, "obj")) {
        Usage();
        return 2;
    }
    for (const std::string& in : inputs)
        if (SameFile(in, out)) {
            std::fprintf(stderr, "remap: %s is an input; the result would overwrite it\n", out.c_str());
            return 2;
        }
    if (const std::string why = WhyNotWritable(out); !why.empty()) {
        std::fprintf(stderr, "remap: %s: cannot write there: %s\n", out.c_str(), why.c_str());
        return 4;
    }
    KMeshPatch model[2];
    for (int m = 0; m < 2; ++m)
        if (!model[m].InputOBJFile(inputs[m].c_str()) || model[m].GetNodeCount() == 0) {
            std::fprintf(stderr, "remap: %s: cannot read the model\n", inputs[m].c_str());
            return 1;
        }
    std::vector<MapEntry> entries;
    int n1 = 0, f2 = 0;
    std::string why;
    if (!ReadMapFile(inputs[2], n1, f2, entries, why)) {
        std::fprintf(stderr, "remap: %s: %s\n", inputs[2].c_str(), why.c_str());
        return 1;
    }
    std::unique_ptr<KMeshPatch> result = MeshFromMap(model[0], model[1], entries, f2, why);
    if (!result) {
        std::fprintf(stderr, "remap: %s does not fit these models: %s\n", inputs[2].c_str(), why.c_str());
        return 1;
    }
    // Model 2's texture coordinates and normals at the images, as the final result of a run has them.
    VertexAttributes carried;
    if (attributes && model[1].m_pCornerAttributes) {
        std::vector<int> counts;
        for (KMeshFace* f : Items<KMeshFace>(model[1].m_faceList)) counts.push_back(f->m_nEdgeNum);
        if (!TransferAttributes(*model[1].m_pCornerAttributes, counts, entries, carried, why))
            std::printf("WARNING: model 2's texture coordinates and normals are not carried over: %s\n", why.c_str());
    }
    if (!WriteOBJFile(out.c_str(), *result, &carried)) {
        std::fprintf(stderr, "remap: %s: cannot write the result\n", out.c_str());
        return 4;
    }
    std::printf("result: %s (%d vertices)\n", out.c_str(), result->GetNodeCount());
    return 0;
}
