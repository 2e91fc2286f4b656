#include <cmath>
#include <memory>
#include <vector>

#include "fuzz_reader.h"
#include "mesh/body.h"
#include "pointset/ldi_solid.h"

// A layered-depth solid read from the input, then turned into a point set as the LDI import does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::Run(data, size, [](KMeshPatch&, const char* path) {
        LDISolidBody body;
        if (!ReadLDN(path, &body)) {
            if (GetSampleCount(&body) != 0) std::abort();  // a refused file leaves the solid empty
            return;
        }
        std::vector<std::unique_ptr<KBody>> entities;
        KBody* points = ConvertToPointSet(&body, entities);
        if (!points || points->m_pPatch->GetNodeCount() != GetSampleCount(&body)) std::abort();
        for (KMeshNode* n : Items<KMeshNode>(points->m_pPatch->m_nodeList))
            for (double c : n->m_coord)
                if (!std::isfinite(c)) std::abort();
    });
}
