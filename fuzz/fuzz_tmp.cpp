/*
 * Fuzzes KMeshPatch::InputBinaryFile on an empty mesh through fuzz::Run.
 */
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch& mesh, const char* path) { mesh.InputBinaryFile(path); });
}
