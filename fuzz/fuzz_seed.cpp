#include "fuzz_reader.h"
#include "io/seed_normals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch& mesh, const char* path) {
        // A 3 x 3 x 3 lattice of points for the entries to land on.
        for (int i = 0; i < 27; ++i) mesh.AddNode(i % 3, (i / 3) % 3, i / 9);
        ReadSeedNormals(mesh, path);
    });
}
