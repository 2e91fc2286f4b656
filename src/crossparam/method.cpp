#include "crossparam/method.h"

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/direct/direct_cross_parameterization.h"

#include <cstdio>

std::unique_ptr<CrossParameterizationMethod> CreateMethod(const std::string& name, KMeshPatch* model1,
                                                          KMeshPatch* model2, KModelView* view1,
                                                          KModelView* view2, KBody* bodies[2]) {
    if (name == "original")
        return std::make_unique<DirectCrossParameterization>(model1, model2, view1, view2, bodies);
    if (name == "clustering")
        return std::make_unique<ClusteringCrossParameterization>(model1, model2, view1, view2, bodies);
    return nullptr;
}

std::string DescribeRefinement(const MapRefinementResult& r) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "Map refinement: %.2fs, foldovers %d -> %d, stretch %.4f -> %.4f, symmetric Dirichlet %.4g -> "
                  "%.4g%s\n",
                  r.seconds, r.before.foldovers, r.after.foldovers, r.before.stretch, r.after.stretch,
                  r.before.symmetricDirichlet, r.after.symmetricDirichlet,
                  r.keptInput ? " (not better: the map is kept as it was)" : "");
    return text;
}
