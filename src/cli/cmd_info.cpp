// kelvarino-cli info FILE...: reads each mesh or point file with the reader its extension names
// and prints its element counts, boundary edge count and Euler characteristic; for a mesh also
// its components, non-manifold edges, whether its orientation is consistent, the vertices on no
// face and its signed volume, and why it cannot be used as a model when it cannot.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "io/mesh_writers.h"
#include "mesh/mesh_patch.h"
#include "mesh/mesh_validity.h"

namespace {

using Reader = bool (KMeshPatch::*)(const char*);

Reader ReaderFor(const std::string& path) {
    static const struct {
        const char* ext;
        Reader reader;
    } kReaders[] = {
        {"obj", &KMeshPatch::InputOBJFile}, {"off", &KMeshPatch::InputOFFFile},
        {"asc", &KMeshPatch::InputASCFile}, {"bsf", &KMeshPatch::InputBSFFile},
        {"pwn", &KMeshPatch::InputPWNFile}, {"tmp", &KMeshPatch::InputBinaryFile},
    };
    for (const auto& r : kReaders)
        if (HasExtension(path, r.ext)) return r.reader;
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
        std::printf("%s: nodes %d edges %d faces %d boundary-edges %d euler %d", path, v, e, f,
                    mesh.CountBoundaryEdges(), v - e + f);
        // What a run will ask of a model, so that it can be checked before one.
        if (f > 0) {
            const MeshValidity m = CheckMeshValidity(mesh);
            std::printf(" components %d non-manifold-edges %d orientation-consistent %s isolated-nodes %zu "
                        "signed-volume %g",
                        m.components, m.nonManifoldEdges, m.OrientationConsistent() ? "yes" : "no",
                        m.isolatedNodes.size(), m.signedVolume);
            const std::string fault = DescribeModelFault(m);
            if (!fault.empty()) std::printf("\n%s: not usable as a model: %s", path, fault.c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return status;
}
