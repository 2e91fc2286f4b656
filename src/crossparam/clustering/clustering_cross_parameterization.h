#pragma once
// The clustering method: model 1 is cut into one cluster of faces per feature point, the feature
// points of touching clusters are joined by shortest paths that stay inside their two clusters,
// the network is joined, triangulated and checked, and every path is then built on model 2 so
// that each feature point sees its paths in the same cyclic order on both models.
//
// Clusters are numbered by slot (cluster = slot + 1), so a run with empty slots between filled
// ones works. Several paths may join one pair (where two clusters touch along several
// stretches); a path is named at its end feature points by a link code (other slot + 1000 x path
// number within the pair) and every feature point keeps the codes of its paths in ring order.
//
// One object serves every run of the command; every run starts from a cleared network. Everything
// the run prints goes to standard output; a failed stage ends the run at the common end (timing
// line and user notification).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "crossparam/method.h"
#include "mesh/body.h"

class BRV_ATTRIB_EDGE;
class Digest128;
class BRV_ATTRIB_EDGENODE;
class KMeshEdge;
class KMeshFace;
class KMeshNode;
class KMeshPatch;
class WireBndCurve;
class WirePatch;
class ZolHeap;

class ClusteringCrossParameterization : public CrossParameterizationMethod {
public:
    // Views and bodies may be null (nothing is redrawn or published then). Samples the edge nodes
    // of the path searches on both meshes.
    ClusteringCrossParameterization(KMeshPatch* mesh1, KMeshPatch* mesh2, KModelView* view1, KModelView* view2,
                                    KBody* bodies[2]);
    ~ClusteringCrossParameterization() override;
    ClusteringCrossParameterization(const ClusteringCrossParameterization&) = delete;
    ClusteringCrossParameterization& operator=(const ClusteringCrossParameterization&) = delete;

    const char* Name() const override { return "clustering"; }
    void Run(int indexBuffers[2][kFeatureSlotNum]) override;
    // Undoes a run on both models; vertices inserted by runs stay in the meshes.
    void Clear() override;
    const RunReport& LastReport() const override { return m_report; }
    bool HasMapping() const override { return m_bMapped; }

    // ---- stages (public so that tests can drive them one by one) ----
    // Numbered edge nodes on every edge of model m: the extra vertices of the path searches.
    void SampleEdgeNodes(int m);
    // Splits every edge that joins two feature points, on both models.
    void SplitFeatureEdges();
    // Cluster of every face of model m (m_nRegion = slot + 1; 0 where no seed reaches). False,
    // with a message, when two feature points would share a seed face.
    bool Segmentation(int m);
    // Stretches of the boundary of cluster c (slot) of model m, starting at boundary edge e0:
    // neighbour cluster numbers in walk order (and the node where each begins, when starts is
    // given). 30 when the walk does not come back.
    int GetClusterConnection(KMeshEdge* e0, int c, int m, int* neighbours, KMeshNode** starts);
    // Paths between the feature points of touching clusters of model 1.
    bool linkCluster();
    // Joins the components of model 1's network.
    bool MakeSimple();
    // Adds the missing sides of model 1's network faces. False when the stage stopped on an error.
    bool Patch_Triangulation();
    // True when every face of model 1's network is a triangle.
    bool CheckTriangulation();
    // Builds every path of model 1 on model 2 (after model 2's segmentation).
    bool TransferBaseDomain();
    // True when the new model 2 path k of pair would enclose feature points wrongly.
    bool checkBlocking(int pair, int k);

    // ---- path registration ----
    // Straightens the pair's next working path, inserts it into the mesh, marks it and refreshes
    // the link order at its ends.
    void RegisterPath(int m, int pair);
    // The same without straightening, at index k (-1: the next free one, which is then counted).
    void RegisterPathWithoutStraightening(int m, int pair, int k);
    // Marks the nodes and edges of path k of pair (-1: the next free index).
    void exclude_Path_Edge_path(int m, int pair, int k);
    // Rebuilds the ring-ordered link codes of slot's feature node on model m.
    void UpdateLinkOrder(int slot, int m);
    // Replaces every point of a working path by a new edge node (the caller deletes them).
    void convert_to_EDGENODE(ZolObList& path);
    // Shortens a path of edge nodes over the surface (first and last points stay).
    void StraightenPath(BRV_ATTRIB_EDGE& path);

    // ---- mapping and optimization ----
    // Maps every node of meshA (model 1 or its trial copy) onto meshB over the base domain both
    // carry (m_sourceCoord, m_mappedCoord). A node that cannot be located is placed on the
    // nearest face of its paired patch, else given a neighbour's image, and counted (m_mapStats).
    // False when the networks do not pair up, a patch could not be parameterized or a node
    // could not be located.
    bool MapModels(KMeshPatch* meshA, KMeshPatch* meshB);
    // Replaces diagonals of base-domain quadrilaterals where that lowers the stretch of the map,
    // best gain first. False only when the two models' networks do not match.
    bool OptimizeBySwapping();
    // Joins triangle pairs into quadrilateral patches where that lowers the stretch, best gain
    // first (m_mergedPatches).
    void MergePatches();
    // Both in a row; the merges start from the network the swaps ended with. False as
    // OptimizeBySwapping.
    bool SwapAndMerge();
    // True when one side of a quadrilateral is longer than the other three together.
    static bool IsDegeneratedQuadrilateral(const double sides[4]);
    // Puts back every path the last MergePatches removed (both models) and forgets its merges.
    void UndoMerges();
    // The feature points met walking the patch's boundary, each once, in walking order.
    static std::vector<KMeshNode*> BoundaryCorners(const WirePatch* patch);
    // Mean value coordinates of x in the polygon from, applied to the polygon to.
    static bool MeanValueImage(const std::vector<std::array<double, 2>>& from,
                               const std::vector<std::array<double, 2>>& to, const double x[2], double y[2]);

    // Corner slots of the accepted quadrilateral patches, in their corner order.
    std::vector<std::array<int, 4>> m_mergedPatches;
    MappingStats m_mapStats;  // of the last MapModels
    int m_nSwaps = 0, m_nMerges = 0;

    // ---- data ----
    KBody* m_pBody[2];
    KModelView* m_pView[2];
    int m_nPairNum = kPairNum;
    int num_pt = kFeatureSlotNum;
    KMeshPatch* m_pPatch[2];
    int (*m_pIndexBuffer)[kFeatureSlotNum] = nullptr;  // valid during a run only
    KMeshNode* m_fpNodes[2][kFeatureSlotNum] = {};
    PathSlot* m_pathSlots[2][kPairNum] = {};
    double m_pathLength[2][kPairNum] = {};

private:
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Keeps the first failure of a run as the report's sentence.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool CheckInput();
    bool ResolveFeatureNodes();
    void RedrawView(int m);
    void FillReport(RunReport::Status status, const char* failure);
    // One shortening pass; false when it changed nothing it could measure.
    void ShortenOnce(BRV_ATTRIB_EDGE& path, std::vector<BRV_ATTRIB_EDGENODE*>& created);
    // Link codes of slot's feature node on model m, in ring order.
    std::vector<int> Codes(int m, int slot) const;
    // Locks the ring items of slot s's model-m node outside the sector from code before to code
    // after; false (items locked so far unlocked again) when a node was included already.
    bool LockSector(int m, int s, int before, int after, std::vector<ZolObject*>& locks, bool stopOnNode);
    void UnlockSector(std::vector<ZolObject*>& locks, int s);
    // Model 2 ring locks for the k-th path of pair (e, c), from model 1's order.
    void IncludeSector(std::vector<ZolObject*> locks[2], int e, int c, int k);
    void UnincludeSector(std::vector<ZolObject*> locks[2], int e, int c);
    // Searches, checks and registers path o of pair (e < c) on model 2; false when no path.
    bool TransferPath(int e, int c, int o, int regionA, int regionB, double& checkMs);

    void GiveImagesFromNeighbours(KMeshPatch* mesh, const std::unordered_set<const KMeshNode*>& imaged,
                                  MappingStats& stats);
    struct Curve;
    struct Candidate;
    struct Networks;
    // Wire networks of both models, patch corners in boundary order, and every model 1 curve
    // with its pair, path number, end slots and twin on model 2. False (with the counts) when
    // the networks do not match. With shapesKept, the faces' corner angles and the edges'
    // lengths are taken as the last build left them (no node moved since; only paths changed).
    void BlamePatchMismatch(Networks& nets);
    bool BuildNetworks(Networks& nets, bool shapesKept = false);
    // The console's note when the two models' networks hold different numbers of curves.
    void NoteCurveCounts(const Networks& nets);
    // Tries the other diagonal of the quadrilateral of curve k on copies of its two patches of
    // both models; a gain in stretch becomes (or replaces) the curve's candidate, no gain drops
    // it. A trial that cannot be made leaves no candidate.
    bool Update_Swapping(Networks& nets, int k, ZolHeap& heap, std::vector<Candidate*>& table);
    // Splits every free mesh edge that closes a feature point's face between two path nodes, so
    // that a new diagonal can leave every corner over the mesh's own vertices.
    void OpenCornerWedges();
    void DropCandidate(int k, ZolHeap& heap, std::vector<Candidate*>& table);
    // Tries merging the two patches beside curve k on copies; a gain in stretch becomes a
    // candidate in heap and table.
    bool MergeTrial(Networks& nets, int k, ZolHeap& heap, std::vector<Candidate*>& table);
    // Removes path number of pair from model m (marks, constructed list, count) and refreshes
    // the link order at its ends.
    void RemovePath(int m, int pair, int number);
    struct RemovedPath {
        int m, pair, number;
        std::vector<KMeshNode*> nodes;
    };
    std::vector<RemovedPath> m_removedPaths;  // by the last MergePatches, for UndoMerges

    // The map of two patch copies as they stand, before a trial changes them: a merge trial meets
    // the same copies its curve's swap trial mapped, so the outcome is kept by a fingerprint of
    // everything the mapping reads from the copies. Filled and emptied by one optimization.
    struct TrialMap {
        bool mapped = false;
        double stretch = 0.0;
        int failedNodes = 0, unmappedNodes = 0;
    };
    // copied: the digest the copies were made into.
    bool MapCopiesAsTheyStand(KMeshPatch* copies[2], const Digest128& copied, double& stretch);
    // The swaps handing over the network they ended with (null when none was left); the merges
    // on a given network of the current paths, or on a new one.
    bool SwapDiagonals(std::unique_ptr<Networks>* ended);
    void MergeOn(std::unique_ptr<Networks> given);
    std::map<std::array<uint64_t, 2>, TrialMap> m_trialMaps;

    bool m_bMapped = false;
    MapRefinementResult m_refinement;
    RunReport m_report;
    int m_nErrorCount = 0;
    std::string m_failure;
    SuspectTally m_suspects;  // feature points the failures of this run point at
    std::vector<std::pair<std::string, double>> m_stageSeconds;
};
