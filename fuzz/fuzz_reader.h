#pragma once
// Shared body of the reader fuzz targets: the input is written to a scratch file, read by one
// reader, and the mesh it leaves is checked and walked the way later stages walk it.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crossparam/common/model_pair_check.h"
#include "io/mesh_check.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"
#include "mesh/mesh_validity.h"

namespace fuzz {

inline const std::string& ScratchPath() {
    static const std::string path = [] {
        // Memory-backed when there is /dev/shm: the file is rewritten for every input.
        char name[64];
        std::snprintf(name, sizeof name, "%s/kelvarino_fuzz_XXXXXX",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        std::string p = name;
        static std::string removeAtExit = p;
        std::atexit([] { std::remove(removeAtExit.c_str()); });
        return p;
    }();
    return path;
}

inline void Quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    // Warnings for every input would slow the fuzzer down to the speed of the terminal.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    SetUserNotifyHandler([](const std::string&) {});
}

template <class Read>
int Run(const uint8_t* data, size_t size, Read read) {
    Quiet();
    const std::string& path = ScratchPath();
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size && std::fwrite(data, 1, size, fp) != size) std::abort();
    std::fclose(fp);

    KMeshPatch mesh;
    read(mesh, path.c_str());
    const std::string fault = CheckMeshStructure(mesh);
    if (!fault.empty()) {
        std::fprintf(stderr, "inconsistent mesh after reading: %s\n", fault.c_str());
        std::abort();
    }
    // Nothing non-finite enters a mesh, and the model checks of the import and of a run's start
    // hold on whatever a reader accepted.
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        for (double c : n->m_coord)
            if (!std::isfinite(c)) {
                std::fprintf(stderr, "non-finite coordinate after reading\n");
                std::abort();
            }
    const MeshValidity validity = CheckMeshValidity(mesh);
    if (validity.components < 0 || validity.components > validity.faces || !std::isfinite(validity.signedVolume) ||
        !std::isfinite(validity.area))
        std::abort();
    DescribeModelFault(validity);
    CheckModelPair(mesh, mesh);
    // What later stages do first with a fresh mesh.
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        ZolObList ring;
        n->GetRingNodes(ring);
    }
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) f->ComputeArea();
    for (KMeshEdge* e : Items<KMeshEdge>(mesh.m_edgeList)) e->GetLength();
    return 0;
}

}  // namespace fuzz
