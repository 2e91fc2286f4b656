#pragma once
// The direct method: feature points of two models are joined by matching shortest paths (shortest
// summed length first), the path network is joined into one component, triangulated and improved
// by flipping, giving the same base domain on both models. BuildAndMap then parameterizes every
// patch pair, smooths across patch boundaries and maps every node of model 1 onto model 2.
//
// One object serves every run of the "Original" command; Clear undoes a run. Everything the run
// prints goes to standard output; failures stop the stage that met them, as each stage states,
// and are summed up in LastRunStatus.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "crossparam/common/index_array.h"
#include "crossparam/method.h"
#include "crossparam/direct/patch_mapping.h"
#include "kernel/zol_heap.h"
#include "mesh/body.h"

class KMeshEdge;
class KMeshFace;
class KMeshNode;
class KMeshPatch;

class DirectCrossParameterization : public CrossParameterizationMethod {
public:
    // How the last run ended.
    enum class RunStatus {
        NotRun,
        BadInput,          // feature point slots that do not name vertices alike on both models
        MakeSimpleFailed,  // two components could not be joined on model 2
        MissingSide,       // a side was missing after triangulation; flipping was skipped
        MissingAfterFlip,  // a side was missing after flipping; the run returned at once
        MappingFailed,     // the patches did not match, or some node of model 1 got no image
        Cancelled,         // the progress sink asked to stop; the run was cleared
        Completed,         // both checks passed and every node of model 1 was mapped
    };

    // S is model 1, T model 2. Views and bodies may be null (nothing is redrawn or published then).
    DirectCrossParameterization(KMeshPatch* meshS, KMeshPatch* meshT, KModelView* viewS, KModelView* viewT,
                                KBody* bodies[2]);
    ~DirectCrossParameterization() override;
    DirectCrossParameterization(const DirectCrossParameterization&) = delete;
    DirectCrossParameterization& operator=(const DirectCrossParameterization&) = delete;

    // Runs the pipeline on the two node index arrays (entry j: the m_nIndex of slot j's node, -1
    // for an empty slot). A run after an earlier one starts from a cleared state.
    const char* Name() const override { return "original"; }
    void Run(int indexBuffers[2][kFeatureSlotNum]) override;
    // Undoes a run on both models; vertices inserted by runs stay in the meshes.
    void Clear() override;

    // Wall-clock seconds of the stages of the last run (0 for a stage that did not run).
    struct StageTimes {
        double matchPaths = 0, makeSimple = 0, triangulate = 0, flipPaths = 0, buildAndMap = 0, refineMap = 0,
               total = 0;
    };

    RunStatus LastRunStatus() const { return m_lastStatus; }
    // The last run in the terms every method reports (stage times under the report's names).
    const RunReport& LastReport() const override { return m_report; }
    // The outcome in plain words.
    static const char* Describe(RunStatus status);
    const StageTimes& LastRunTimes() const { return m_times; }
    // Lines beginning with "ERROR" (or a routine name and "ERROR") printed by the last run.
    int LastRunErrorCount() const { return m_nErrorCount; }
    // What the mapping stage of the last run did (all zero when it did not run).
    const MappingStats& LastMapping() const { return m_mapping; }
    // Every node of model 1 has an image on model 2 from the last run.
    bool HasMapping() const override { return m_bMapped; }

    // ---- stages (public so that tests can drive them one by one) ----
    // Path matching between the models ("Adding Edge path").
    void MatchPaths();
    // Joins the components of the network; false when a join is impossible on T.
    bool MakeSimple();
    // Adds paths between consecutive neighbours of every feature point ("Adding Face path").
    void TriangulatePatches();
    // Replaces diagonals while that lowers the endpoints' valences.
    void FlipPaths();
    // Rebuilds the cyclic list of network neighbours of a slot's node on model m.
    void UpdateNeighborRing(int slot, int m);
    // Gives every edge whose two ends lie on the network one virtual midpoint to cross.
    void AddVirtualEdgeNodes();
    // Gives an edge whose two ends lie on paths, but which is not itself on one, a virtual
    // midpoint so that later paths can cross it; edges that already carry points are left.
    static void AddVirtualMidpoint(KMeshEdge* e);
    // True when a side of a base-domain triangle is missing on S. strict: stop at the first.
    bool CheckTriangles(bool strict);
    // Splits every edge that joins two network nodes without being on the network.
    void SplitPathChords();
    // Wire networks, patch parameterization, smoothing and mapping (PatchMapping).
    void BuildAndMap();

    // Geodesic field over S from the seeds in m_seedArray; fills m_distanceArray, the edges'
    // m_stripList and the reached nodes' m_predList (the faces the front passed).
    void ComputeGeodesicField();
    // S candidate of pair h*70+c from a face strip (c's m_predList when strip is null).
    void PathFromFaceStrip(int h, const ZolObList* strip, int c);

    // ---- path construction and bookkeeping ----
    void QueuePair(int k, int key);
    void ConstructPath(int m, int k);
    void ConstructFacePath(int m, int k);
    void exclude_Path_Edge_path(int m, int k);
    void UnincludePath(int m, int k);
    bool IsConnected(KMeshNode* a, KMeshNode* b);
    bool CheckFloodConsistency(int k);
    // Re-routes pair k's candidates on the models where blocked says a path cut them; queues the
    // pair again when both are found, drops it otherwise.
    void RecomputeBlockedPair(int k, const bool blocked[2]);
    void CheckCyclicOrder(int k, KMeshNode* v);
    void IncludeSector(std::vector<ZolObject*> locks[2], int e, int c);
    void UnincludeSector(std::vector<ZolObject*> locks[2], int e, int c);

    // ---- data ----
    KBody* m_pBody[2];
    KModelView* m_pView[2];
    int m_nPairNum = kPairNum;
    int num_pt = kFeatureSlotNum;
    KMeshPatch* m_pPatch[2];
    ZolHeapNode* m_heapNodes[kPairNum] = {};
    int m_pairIndex[kPairNum] = {};
    ZolHeap* m_pHeap = nullptr;
    double m_pathLength[2][kPairNum] = {};
    PathSlot* m_pathSlots[2][kPairNum] = {};
    unsigned char m_bConstructed[kPairNum] = {};
    int (*m_pIndexBuffer)[kFeatureSlotNum] = nullptr;  // valid during a run only
    KMeshNode* m_fpNodes[2][kFeatureSlotNum] = {};
    IndexArray<int> m_seedArray;
    IndexArray<double> m_distanceArray;
    IndexArray<unsigned char> m_edgeFlagArray;

private:
    // A filled slot: its buffer entry is not -1 on model m (only valid during a run).
    bool Filled(int m, int slot) const { return m_pIndexBuffer && m_pIndexBuffer[m][slot] != -1; }
    bool ResolveFeatureNodes();
    // Gives every piece of a model between base-domain edges one patch number (its colour).
    void ColourFinalPatches();
    void FillReport();
    void RedrawViews();
    // printf that counts error lines and keeps the first one for the report.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Keeps the first failure of the run as one plain sentence naming the feature points involved
    // (1-based); the report and the message box say it.
    void NoteFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The sentence for the run that just ended.
    std::string FailureSentence() const;
    // Floods the faces of model m from start, collecting the feature points met (see flood test).
    void FloodFeaturePoints(int m, KMeshFace* start);
    // (P_before, P_after): pair indices of the constructed paths around x that enclose a
    // candidate leaving x through ring node next.
    void FindNeighborPaths(KMeshNode* x, KMeshNode* next, int& before, int& after);
    void RemovePairFromHeap(int k);
    void RemovePairFromNodes(const ZolObList& path, int k);
    void AddPairToNodes(const ZolObList& path, int k);
    int Valence(int m, int slot) const;
    std::vector<KMeshNode*> NodeIndex(int m) const;

    RunStatus m_lastStatus = RunStatus::NotRun;
    RunReport m_report;
    StageTimes m_times;
    MappingStats m_mapping;
    MapRefinementResult m_refinement;
    bool m_bMapped = false;
    std::vector<std::array<KMeshNode*, 3>> m_sourceTriangles;  // model 1 as it was before this run
    int m_nErrorCount = 0;
    std::string m_failure;         // first failure noted in this run
    SuspectTally m_suspects;       // feature points the failures of this run point at
    std::string m_firstErrorLine;  // first ERROR line printed by this run, without its line end
    bool m_bHasRun = false;
    std::vector<KMeshNode*> m_floodResult[2];
};
