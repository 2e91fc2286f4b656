#pragma once
// The last stage of the direct method: both meshes carry the same triangulated base domain as
// included paths. One wire network is built per model, every patch of model 2 (T) is paired with
// the patch of model 1 (S) that has the same corners in the same cyclic order, every patch is
// parameterized over the flat triangle of its corners, the parameterization is smoothed across
// patch boundaries, and every node of S is mapped onto T: its barycentric position in its S patch
// triangle is carried to the matching T patch and located among the T faces.
//
// What stays in the meshes: every node's m_sourceCoord (its position at the start),
// m_domainCoord, m_param and m_nIdentifiedPatchIndex; S nodes' m_mappedCoord (the image on T);
// faces' m_nRegion and corner parameters; m_bIncluded is 0 on every node of both meshes.

#include <array>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "crossparam/common/mapping_stats.h"
#include "kernel/zol_object_list.h"

class KMeshNode;
class KMeshPatch;
class SurfaceLocator;
class WireCollection;
class WirePatch;


class PatchMapping {
public:
    PatchMapping();
    ~PatchMapping();
    // The whole stage on the two meshes; false when it stopped before mapping (networks that do
    // not match). Everything is reported on the console.
    bool BuildAndMap(KMeshPatch* meshS, KMeshPatch* meshT);
    // The triangles of S as it was read, before the paths refined it: the final result is made
    // of them, so the relaxation of folded images watches them as well as the refined faces.
    // Their corners must be nodes of S.
    void SetSourceTriangles(std::vector<std::array<KMeshNode*, 3>> triangles) {
        m_sourceTriangles = std::move(triangles);
    }
    const MappingStats& Stats() const { return m_stats; }
    // The nearest-point queries on T that the stage built, for a later stage over the same T
    // (unchanged since): null when the stage did not get that far.
    SurfaceLocator* TargetLocator() const { return m_locatorT.get(); }

    // Finds the patch's three corners in boundary order (corner k starts curve k) and puts every
    // boundary node's m_domainCoord on the straight segment between the feature points that end
    // its curve, by arc length (m_sourceCoord of the ends, edge m_length).
    static void SetCornersAndStraighten(WirePatch* patch);
    // For each S patch the first unused T patch of tCollection with the same corner feature
    // indices in the same cyclic order: it takes the S patch's index, its corners and curves are
    // reordered to match, and it is appended to tList. S patches without a partner are skipped.
    static void MatchPatches(WireCollection* tCollection, const ZolObList& sList, ZolObList& tList);
    // Fixes the nodes of the patches' wire nodes (m_bFixed) and starts every other node at the
    // mean of the boundary positions.
    static void InitPatchNodes(const ZolObList& patches);
    // Parameter in P's domain of node n, whose m_param and m_domainCoord belong to patch Q, by
    // unfolding across the two corners P and Q share.
    static void TransferParameter(const WirePatch* P, const WirePatch* Q, const KMeshNode* n, double out[2]);
    // Maps every node of the S patches onto the T patch of the same list position (m_mappedCoord).
    // Returns the number of nodes that could not be located; they get an image all the same
    // (see MappingStats).
    int MapNodes(WirePatch** sPatches, WirePatch** tPatches, int count);

private:
    bool Run(KMeshPatch* meshS, KMeshPatch* meshT);
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Corner parameters of the faces of every patch in its own domain (m_cornerU / m_cornerV).
    void FillCornerParameters(WirePatch** patches, int count, bool reportSame);
    // Nodes of S left without an image take the image of their nearest node that has one.
    void GiveEveryNodeAnImage(KMeshPatch* meshS);
    // Where the image of a face of S (refined, or as read: see SetSourceTriangles) faces against
    // T, the images of its corners and of the rings around it are moved on T: towards the mean
    // of their neighbours' images, or for a corner the mean does not help, a shorter step or the
    // centre of one of its triangles, whichever leaves the fewest such triangles around it, as
    // long as that is not more than before. The rings widen while rounds mend little.
    void RelaxFoldedImages(KMeshPatch* meshS, KMeshPatch* meshT);

    MappingStats m_stats;
    std::vector<std::array<KMeshNode*, 3>> m_sourceTriangles;
    std::unordered_set<const KMeshNode*> m_imaged;  // S nodes that received an image this run
    std::unique_ptr<SurfaceLocator> m_locatorT;
};

// Parameter transfer between patches given by the parameter and flat position of a point in Q.
// When P and Q share only one corner and via (a patch sharing two corners with both) is given,
// the point is carried over via. False when no pair of shared corners was found.
bool TransferParameterPoint(const WirePatch* P, const WirePatch* Q, const double param[2],
                            const double domain[3], double out[2], const WirePatch* via = nullptr);
