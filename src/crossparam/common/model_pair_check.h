#pragma once
// The check both methods make before any path search: two single closed, consistently oriented
// surfaces of the same genus, facing the same way (model 2 not turned inside out against model 1).

#include <string>

class KMeshPatch;

// Empty when the pair can be cross-parameterized, else one plain sentence saying why not.
std::string CheckModelPair(const KMeshPatch& model1, const KMeshPatch& model2);
