/*
 * Checks a pair of models in a fixed order and returns the first problem found as one sentence, or
 * an empty string when there is none: the faults and open boundary of model 1, then the same for
 * model 2, then a genus mismatch, then opposite orientation.
 */
#include "crossparam/common/model_pair_check.h"

#include <cstdio>

#include "mesh/mesh_patch.h"
#include "mesh/mesh_validity.h"

std::string CheckModelPair(const KMeshPatch& model1, const KMeshPatch& model2) {
    const MeshValidity v[2] = {CheckMeshValidity(model1), CheckMeshValidity(model2)};
    char text[400];
    for (int m = 0; m < 2; ++m) {
        const std::string fault = DescribeModelFault(v[m]);
        // A fault from DescribeModelFault is reported in place of any boundary edges, so a model
        // with both is described by its fault.
        if (!fault.empty()) return "Model " + std::to_string(m + 1) + " cannot be used: " + fault + ".";
        if (v[m].boundaryEdges > 0) {
            std::snprintf(text, sizeof text, "Model %d is not closed: %d edges lie on a boundary.", m + 1,
                          v[m].boundaryEdges);
            return text;
        }
    }
    // One closed piece each: the Euler characteristic is 2 - 2 genus.
    if (v[0].Euler() != v[1].Euler()) {
        // Worked values: Euler characteristic 2 gives genus 0, 0 gives genus 1, and -2 gives genus
        // 2.
        std::snprintf(text, sizeof text,
                      "The models are of different genus: model 1 has genus %d, model 2 genus %d (Euler "
                      "characteristic %d and %d).",
                      (2 - v[0].Euler()) / 2, (2 - v[1].Euler()) / 2, v[0].Euler(), v[1].Euler());
        return text;
    }
    // A signed volume of exactly zero is grouped with the negative ones here.
    if ((v[0].signedVolume > 0) != (v[1].signedVolume > 0)) {
        std::snprintf(text, sizeof text,
                      "Model 2 is turned inside out relative to model 1 (signed volume %g against %g): reverse "
                      "the order of its faces' corners and load it again.",
                      v[1].signedVolume, v[0].signedVolume);
        return text;
    }
    return "";
}
