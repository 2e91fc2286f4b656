#pragma once
// What can be said of two feature point tables before any run: slots set on one model only, two
// slots on one vertex, gaps among the slots, slots on open or non-manifold parts of a model, two
// slots that seem exchanged on one model.

#include <string>
#include <vector>

#include "mesh/body.h"

class KMeshPatch;

struct FeaturePointFinding {
    bool blocking = false;   // a run would be refused or could not complete because of it
    bool suspect = false;    // its slots are suspects even when it does not block
    std::vector<int> slots;  // 0-based, the slots it names
    std::string text;        // one plain sentence, slots 1-based
};

// indices[m][k]: the node number (m_nIndex, from 1) of slot k on model m, -1 for an empty slot,
// as the methods take them. Findings in the order above; empty when nothing is wrong.
std::vector<FeaturePointFinding> CheckFeaturePointSlots(const KMeshPatch& model1, const KMeshPatch& model2,
                                                        const int indices[2][kFeatureSlotNum]);
