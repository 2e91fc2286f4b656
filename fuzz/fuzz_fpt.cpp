#include <cmath>

#include "fuzz_reader.h"
#include "io/feature_points.h"

// Feature points land on an octahedron; every slot the file fills must name an element of it
// and give a finite position.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch& mesh, const char* path) {
        const double xyz[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& p : xyz) mesh.AddNode(p[0], p[1], p[2]);
        const int tri[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
        const int counts[8] = {3, 3, 3, 3, 3, 3, 3, 3};
        mesh.BuildTopology(tri, counts, 8);
        FeaturePointTable table;
        ReadFeaturePointFile(path, mesh, table);
        for (const FeaturePoint& fp : table) {
            if (fp.IsEmpty()) continue;
            double x = NAN, y = NAN, z = NAN;
            if (!fp.GetPosition(x, y, z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                std::fprintf(stderr, "feature point without a finite position\n");
                std::abort();
            }
            if (fp.type == 0 && fp.node->m_pPatch != &mesh) std::abort();
        }
    });
}
