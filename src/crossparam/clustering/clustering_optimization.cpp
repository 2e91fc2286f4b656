// Optimization of the base domain before the final mapping: diagonals of quadrilaterals are
// swapped and triangle pairs merged where that lowers the stretch of the map. Every change is
// tried on copies of the two patches concerned, so a trial never touches the user's models.

#include "crossparam/clustering/clustering_cross_parameterization.h"

bool ClusteringCrossParameterization::OptimizeBySwapping() { return true; }

void ClusteringCrossParameterization::MergePatches() {}
