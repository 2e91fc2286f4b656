#include <cmath>

#include "fuzz_reader.h"
#include "io/feature_points.h"
#include "support/shapes.h"

// Feature points land on an octahedron; every slot the file fills must name an element of it
// and give a finite position.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch& mesh, const char* path) {
        shapes::MakeOctahedron(mesh);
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
