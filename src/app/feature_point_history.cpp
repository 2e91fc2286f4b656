/*
 * Captures feature point slots as plain values and writes them back, and keeps a capped undo list
 * and a redo list of edits made of such values. Of reads a slot, SetFeaturePointValue restores
 * one, and the history only moves whole edits between its two lists.
 */
#include "app/feature_point_history.h"

#include <utility>

FeaturePointValue FeaturePointValue::Of(const FeaturePoint& fp) {
    FeaturePointValue v;
    v.type = fp.type;
    if (fp.type == 0) {
        v.node = fp.node;
    } else if (fp.type == 1 && fp.edgeNode) {
        v.edge = fp.edgeNode->m_pEdge;
        v.t = fp.edgeNode->m_t;
    } else if (fp.type == 2 && fp.faceNode) {
        v.face = fp.faceNode->m_pFace;
        for (int i = 0; i < 3; ++i) v.bary[i] = fp.faceNode->m_bary[i];
    } else {
        // A type 1 or 2 slot without its attribute node is captured as empty.
        v.type = -1;
    }
    return v;
}

bool FeaturePointValue::operator==(const FeaturePointValue& o) const {
    // Unused fields stay at their defaults in Of, so two captures of the same vertex compare
    // equal.
    return type == o.type && node == o.node && edge == o.edge && t == o.t && face == o.face &&
           bary[0] == o.bary[0] && bary[1] == o.bary[1] && bary[2] == o.bary[2];
}

void FeaturePointHistory::Record(FeaturePointEdit edit) {
    // Recording after an undo discards the undone steps, and once more than 100 steps are held the
    // oldest ones are dropped from the front.
    m_redo.clear();
    m_undo.push_back(std::move(edit));
    while (static_cast<int>(m_undo.size()) > kMaxSteps) m_undo.pop_front();
}

bool FeaturePointHistory::TakeUndo(FeaturePointEdit& edit) {
    if (m_undo.empty()) return false;
    // The edit is copied out before being moved, so the caller gets it while the redo list holds
    // it.
    edit = m_undo.back();
    m_redo.push_back(std::move(m_undo.back()));
    m_undo.pop_back();
    return true;
}

bool FeaturePointHistory::TakeRedo(FeaturePointEdit& edit) {
    if (m_redo.empty()) return false;
    edit = m_redo.back();
    m_undo.push_back(std::move(m_redo.back()));
    m_redo.pop_back();
    return true;
}

bool FeaturePointHistory::Clear() {
    const bool had = !m_undo.empty() || !m_redo.empty();
    m_undo.clear();
    m_redo.clear();
    return had;
}

bool SetFeaturePointValue(FeaturePointTable& table, int slot, const FeaturePointValue& value, double& x,
                          double& y, double& z) {
    FeaturePoint& fp = table[slot];
    // Another slot may still mark the same vertex (a vertex picked twice); keep its mark then.
    if (fp.type == 0 && fp.node && fp.node->m_nFeatureIndex == slot) {
        fp.node->m_bIncluded = 0;
        fp.node->m_nFeatureIndex = -1;
    }
    // Reset empties the slot first, so a value of type -1, or one with a null pointer, leaves the
    // slot empty.
    fp.Reset();
    if (value.type == 0 && value.node) {
        fp.SetVertex(value.node);
        value.node->m_bIncluded = 1;
        value.node->m_nFeatureIndex = slot;
    } else if (value.type == 1 && value.edge) {
        // A new attribute node is made for each restore and handed to the slot, which owns it from
        // then on.
        auto* e = new BRV_ATTRIB_EDGENODE;
        e->m_pEdge = value.edge;
        e->m_t = value.t;
        fp.SetEdgePoint(e);
    } else if (value.type == 2 && value.face) {
        auto* f = new BRV_ATTRIB_FACENODE;
        f->m_pFace = value.face;
        for (int i = 0; i < 3; ++i) f->m_bary[i] = value.bary[i];
        fp.SetFacePoint(f);
    }
    // The result is whatever GetPosition reports for the slot as it now stands, including an
    // emptied one.
    return fp.GetPosition(x, y, z);
}
