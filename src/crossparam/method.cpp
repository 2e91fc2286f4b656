#include "crossparam/method.h"

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "crossparam/direct/direct_cross_parameterization.h"

std::unique_ptr<CrossParameterizationMethod> CreateMethod(const std::string& name, KMeshPatch* model1,
                                                          KMeshPatch* model2, KModelView* view1,
                                                          KModelView* view2, KBody* bodies[2]) {
    if (name == "original")
        return std::make_unique<DirectCrossParameterization>(model1, model2, view1, view2, bodies);
    if (name == "clustering")
        return std::make_unique<ClusteringCrossParameterization>(model1, model2, view1, view2, bodies);
    return nullptr;
}
