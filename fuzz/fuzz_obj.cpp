/*
 * Fuzzes the OBJ reader: each input is read into a mesh, and any per-corner texture coordinates or
 * normals it keeps must match the face corners and index inside their arrays, or the run aborts.
 */
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch& mesh, const char* path) {
        mesh.InputOBJFile(path);
        // Kept texture coordinates and normals name a value for every corner of every face.
        if (const KCornerAttributes* a = mesh.m_pCornerAttributes.get()) {
            const size_t corners = 3 * static_cast<size_t>(mesh.GetFaceCount());
            // An attribute object that is kept but empty counts as a failure.
            bool ok = !a->IsEmpty();
            if (a->HasTexCoords()) {
                ok = ok && a->texIndex.size() == corners;
                // Texture coordinates are stored as (u, v) pairs, so index 4 needs at least 10
                // values.
                for (int i : a->texIndex) ok = ok && i >= 0 && 2 * static_cast<size_t>(i) + 1 < a->texCoords.size();
            }
            if (a->HasNormals()) {
                ok = ok && a->normalIndex.size() == corners;
                // Normals take three values each, so index 4 needs at least 15.
                for (int i : a->normalIndex) ok = ok && i >= 0 && 3 * static_cast<size_t>(i) + 2 < a->normals.size();
            }
            if (!ok) {
                std::fprintf(stderr, "corner attributes do not fit the faces\n");
                std::abort();
            }
        }
    });
}
