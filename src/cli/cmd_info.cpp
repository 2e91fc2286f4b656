// kelvarino-cli info FILE...: reads each mesh or point file with the reader its extension names
// and prints its element counts, boundary edge count and Euler characteristic.
#include <cctype>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "mesh/mesh_patch.h"

namespace {

using Reader = bool (KMeshPatch::*)(const char*);

Reader ReaderFor(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "obj") return &KMeshPatch::InputOBJFile;
    if (ext == "off") return &KMeshPatch::InputOFFFile;
    if (ext == "asc") return &KMeshPatch::InputASCFile;
    if (ext == "bsf") return &KMeshPatch::InputBSFFile;
    if (ext == "pwn") return &KMeshPatch::InputPWNFile;
    if (ext == "tmp") return &KMeshPatch::InputBinaryFile;
    return nullptr;
}

}  // namespace

int CmdInfo(int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: kelvarino-cli info FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 0; i < argc; ++i) {
        const char* path = argv[i];
        Reader reader = ReaderFor(path);
        if (!reader) {
            std::fprintf(
                stderr, "info: %s: unknown file extension (expected obj, off, asc, bsf, pwn or tmp)\n", path);
            status = 1;
            continue;
        }
        KMeshPatch mesh;
        if (!(mesh.*reader)(path)) {
            std::fflush(stdout);
            std::fprintf(stderr, "info: %s: cannot be read\n", path);
            status = 1;
            continue;
        }
        const int v = mesh.GetNodeCount(), e = mesh.GetEdgeCount(), f = mesh.GetFaceCount();
        std::printf("%s: nodes %d edges %d faces %d boundary-edges %d euler %d\n", path, v, e, f,
                    mesh.CountBoundaryEdges(), v - e + f);
        std::fflush(stdout);
    }
    return status;
}
