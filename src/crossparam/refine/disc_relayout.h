#pragma once
// Laying the map out again over discs of the base domain.
//
// Each model's paths are shortest paths on that model, not images of each other: around a
// feature point the paths of model 2 may leave in a fan turned against model 1's and wind around
// a limb before they reach their far ends. Patch by patch, the map then has to turn a whole strip
// of the surface over; relaxing the images cannot undo that, because every patch's border holds
// the twist in place.
// The disc around two feature points a and b joined by a path is the union of the patches that
// touch a or b, on each model. Its border runs along paths that avoid a and b; inside lie a, b
// and the paths from them, the ones that hold the twist. Both discs are laid out over the unit
// disc: the feature points on the border at the same places (by model 1's arc length), every
// other border node by its own model's arc length between them, the inner nodes at the mean of
// their neighbours under mean value weights of their own model's geometry, a and b of model 2
// pinned where model 1's layout put them. Every inner node of model 1 then takes the point of
// model 2's disc that has its position: the paths inside are forgotten, the border is kept.

#include <utility>
#include <vector>

class KMeshNode;
class KMeshPatch;
struct PathSlot;

// The base domain as node sequences: every constructed path of each model (the same paths in the
// same order on both), and the feature point nodes by slot (null for an unused slot).
struct BaseDomainNodes {
    std::vector<std::vector<KMeshNode*>> paths[2];
    std::vector<KMeshNode*> features[2];
};

// From the methods' path slot tables and feature nodes, slotCount path slots, featureCount
// feature slots per model. A path item that is not a node ends its sequence there.
BaseDomainNodes BaseDomainOf(PathSlot* const* slots1, PathSlot* const* slots2, KMeshNode* const* features1,
                             KMeshNode* const* features2, int slotCount, int featureCount);

class DiscRelayout {
public:
    // meshS: model 1 with images in m_mappedCoord and its own positions in m_sourceCoord; meshT:
    // model 2. Both are the meshes the paths run on. Nothing is changed here.
    DiscRelayout(KMeshPatch* meshS, KMeshPatch* meshT, const BaseDomainNodes& domain);
    ~DiscRelayout();
    DiscRelayout(const DiscRelayout&) = delete;
    DiscRelayout& operator=(const DiscRelayout&) = delete;

    // False when model 1's mesh or paths cannot be used (a face that is no triangle, a path off
    // the mesh's edges); model 2's are looked at by the first Relay.
    bool Usable() const;
    // The pairs of feature slots joined by a path, each once, in path order.
    const std::vector<std::pair<int, int>>& Edges() const;
    // Model 1's patches (numbered by the class) touching the feature points of slots a and b,
    // sorted; empty when either is absent.
    std::vector<int> Patches(int a, int b) const;
    // The patches a node of model 1 touches (none for a node off the mesh).
    const std::vector<int>& PatchesAt(const KMeshNode* n) const;
    // Model 1's area per patch.
    const std::vector<double>& PatchAreas() const;
    // Model 1's patches in the disc around slots a and b, and its inner
    // nodes; false when those patches do not make a disc with one border.
    bool Disc(int a, int b, std::vector<int>& patches, std::vector<KMeshNode*>& innerNodes);
    // Lays the disc around a and b out on both models and moves the images of model 1's inner
    // nodes (not a and b); the number moved, or -1 when the discs do not match (not discs, other
    // feature points on their borders, a layout that cannot be solved). Nothing moves then.
    int Relay(int a, int b);

private:
    struct Impl;
    Impl* m_impl;
};
