#pragma once
// KBody: the drawable entity that owns one model's mesh, and PathSlot, the per-pair record of
// candidate and constructed paths that both cross-parameterization methods fill and the
// base-domain display reads.

#include <vector>

#include "kernel/zol_object_list.h"
#include "mesh/gl_entity.h"

class KMeshPatch;

// Feature point slots per model and the pair table addressed by i * 70 + j (i < j).
constexpr int kFeatureSlotNum = 70;
constexpr int kPairNum = kFeatureSlotNum * kFeatureSlotNum;
constexpr int PairIndex(int i, int j) { return i * kFeatureSlotNum + j; }

// What code below the application layer may ask of the 3-D view that shows a model: mark its
// cached drawings stale and redraw it at once. The application layer's view state implements
// it, so the methods never need a window to be built or tested.
class KModelView {
public:
    virtual ~KModelView() = default;
    virtual void InvalidateDisplayLists() = 0;
    virtual void Refresh() = 0;
};

// Paths of one feature point pair on one model. Items of the lists are KMeshNode or
// BRV_ATTRIB_EDGENODE objects the record does not own.
struct PathSlot {
    static constexpr int kMaxPaths = 10;

    PathSlot() = default;
    PathSlot(const PathSlot&) = delete;
    PathSlot& operator=(const PathSlot&) = delete;

    ZolObList m_candidatePaths[kMaxPaths];  // working paths, start slot's node first
    ZolObList m_paths[kMaxPaths];           // constructed paths, mesh nodes only
    int m_nPathNum = 0;                     // paths constructed so far; drawn: 0 .. m_nPathNum - 1
    unsigned char m_flags[kMaxPaths] = {};

    bool HasPath() const { return !m_paths[0].IsEmpty(); }
    // Back to the state after construction: every list empty, count and flags 0.
    void Reset();
};

class KBody : public GLEntity {
public:
    KBody();
    explicit KBody(KModelView* view);
    ~KBody() override;  // clears and deletes the mesh; the path records belong to the methods

    float m_pointSize = 3.0f;
    KMeshPatch* m_pPatch = nullptr;  // owned
    KModelView* m_pView = nullptr;   // the view that shows the body; null for non-model imports
    PathSlot* m_pathSlots[kPairNum] = {};
    double m_colorRange[2] = {0.0, 0.0};  // lowest, highest value of the colour-map display
    // Red, green, blue per face in face-list order; while it holds a colour for every face, the
    // shaded drawing shows these instead of the patch colours (the map distortion display).
    std::vector<float> m_faceColors;

    // Drawing (current OpenGL context required). The hidden-aware ones draw nothing while the
    // mesh's m_bHidden is set.
    void drawShade() override;                 // faces, or the seed points while m_bShowSeeds; hidden-aware
    void drawProfile() override;               // boundary edges black, base-domain edges blue, width 3
    void drawMeshFill() override;              // scalar, colour-map or white fill, both sides; hidden-aware
    void drawMesh() override;                  // every edge as a line, included ones red; hidden-aware
    void drawNode() override;                  // nodes as points; hidden-aware
    void drawNormal(double& length) override;  // red node normals of the given length; hidden-aware
    void drawBaseDomain() override;            // constructed paths of m_pathSlots, flagged ones red
    void drawEdgeNodes() override;             // every edge node on every edge; hidden-aware
    float GetRange() override;                 // largest distance of a node from the origin
};

// Colour of a region number (modulo 40), components in 0..1 (one entry saturates above 1).
void RegionColor(int region, double rgb[3]);
// Blue (low) to red (high) over [lowest, highest] in four linear bands.
void ColorMap(double v, double lowest, double highest, double rgb[3]);
