#pragma once
// Feature points: one slot per corresponding point of the two models (70 per model), the .fpt
// text file that stores a table, and the node index arrays handed to the cross-parameterization
// methods.
//
// .fpt: line k is slot k; "n V" a vertex by its m_nIndex, "e E T" a point at parameter T on
// edge E, "f F W1 W2 W3" a point in face F with the weights of its nodes 1, 2, 3, "NULL" an
// empty slot; a bare integer is read as a vertex too.

#include <array>
#include <cstdio>
#include <functional>

#include "mesh/attributes.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

struct FeaturePoint {
    KMeshNode* node = nullptr;                // type 0; not owned
    BRV_ATTRIB_EDGENODE* edgeNode = nullptr;  // type 1; owned
    BRV_ATTRIB_FACENODE* faceNode = nullptr;  // type 2; owned
    int type = -1;                            // -1 empty, 0 vertex, 1 edge point, 2 face point

    FeaturePoint() = default;
    ~FeaturePoint() { Reset(); }
    FeaturePoint(const FeaturePoint&) = delete;
    FeaturePoint& operator=(const FeaturePoint&) = delete;

    bool IsEmpty() const { return type == -1; }
    void Reset();
    void SetVertex(KMeshNode* n);
    void SetEdgePoint(BRV_ATTRIB_EDGENODE* e);  // takes ownership
    void SetFacePoint(BRV_ATTRIB_FACENODE* f);  // takes ownership
    // Snaps the point with weights (w1, w2, w3) of the face's nodes 1, 2, 3 to a vertex, an edge
    // or keeps it inside the face: a weight below 0.005 counts as absent. A null face empties
    // the slot.
    void SetFromBarycentric(double w1, double w2, double w3, KMeshFace* face);
    // False, outputs untouched, for an empty slot or a point that lost its edge or face.
    bool GetPosition(double& x, double& y, double& z) const;
};

using FeaturePointTable = std::array<FeaturePoint, kFeatureSlotNum>;

void ResetTable(FeaturePointTable& table);

// What a read found besides the slots it set; every rejected line was also reported on the
// console with a WARNING line.
struct FeaturePointReadResult {
    int slotsSet = 0;
    int rejectedLines = 0;    // lines naming no element of the mesh, or unreadable
    bool extraLines = false;  // the file has more than 70 lines; the rest was not read
};

// Reads a .fpt file from an open stream into table, which is reset first. Elements are looked up
// by their m_nIndex in mesh; a vertex slot sets the node's m_nFeatureIndex to the slot and its
// m_bIncluded. onSlotSet(k) runs after each slot k that received a point.
FeaturePointReadResult ReadFeaturePoints(std::FILE* file, KMeshPatch& mesh, FeaturePointTable& table,
                                         const std::function<void(int slot)>& onSlotSet = nullptr);

// Writes all 70 slots, one line each.
void WriteFeaturePoints(std::FILE* file, const FeaturePointTable& table);

// Path forms of the two calls; false when the file cannot be opened, or is no regular file or too
// large to read (nothing else happens then). Face lines need weights in [0, 1] that sum to 1 and
// edge lines a parameter in [0, 1]; other lines are rejected.
bool ReadFeaturePointFile(const char* path, KMeshPatch& mesh, FeaturePointTable& table,
                          FeaturePointReadResult* result = nullptr);
bool WriteFeaturePointFile(const char* path, const FeaturePointTable& table);

// Entry k: -1 for an empty slot, else the m_nIndex of the slot's node. Edge and face points have
// no node and give -1 as well; the result is the number of such slots (0 when every filled slot
// is a vertex).
int BuildFeatureNodeIndexArray(const FeaturePointTable& table, int indices[kFeatureSlotNum]);
