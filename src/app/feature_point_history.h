#pragma once
// Undo and redo of the feature point edits made by hand: a pick, a delete, a feature point file.
// A step records, per slot it changed, what the slot held before and after, by value (a slot's
// edge or face point is owned by the table and goes when the slot is emptied).

#include <deque>
#include <string>
#include <vector>

#include "io/feature_points.h"

// The content of one slot: enough to put the point back on the same mesh.
struct FeaturePointValue {
    int type = -1;               // as FeaturePoint::type
    KMeshNode* node = nullptr;   // vertex
    KMeshEdge* edge = nullptr;   // edge point, at parameter t
    double t = 0.0;
    KMeshFace* face = nullptr;   // face point, with the weights of the face's nodes 1, 2, 3
    double bary[3] = {0, 0, 0};

    static FeaturePointValue Of(const FeaturePoint& fp);
    bool operator==(const FeaturePointValue& o) const;
};

struct FeaturePointChange {
    int model = 0;  // 0 or 1
    int slot = 0;   // 0..69
    FeaturePointValue before, after;
};

struct FeaturePointEdit {
    std::string name;  // "pick of feature point 3 on model 1"
    std::vector<FeaturePointChange> changes;
    int stateBefore = 0, stateAfter = 0;  // the frame's feature point state around the edit
};

class FeaturePointHistory {
public:
    static constexpr int kMaxSteps = 100;  // older steps are forgotten

    // A new edit empties the redo list.
    void Record(FeaturePointEdit edit);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    int UndoCount() const { return static_cast<int>(m_undo.size()); }
    // The edit to undo (moved to the redo list) or to redo (moved back); false when there is none.
    bool TakeUndo(FeaturePointEdit& edit);
    bool TakeRedo(FeaturePointEdit& edit);
    // True when something was dropped.
    bool Clear();

private:
    std::deque<FeaturePointEdit> m_undo;
    std::vector<FeaturePointEdit> m_redo;
};

// Puts value into slot `slot` of table, freeing what the slot held: a vertex it held loses its
// feature mark, a vertex it receives gains it. The point's position, when it has one, goes to
// (x, y, z) and the result is true.
bool SetFeaturePointValue(FeaturePointTable& table, int slot, const FeaturePointValue& value, double& x,
                          double& y, double& z);
