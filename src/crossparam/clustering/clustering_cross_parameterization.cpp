#include "crossparam/clustering/clustering_cross_parameterization.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "crossparam/common/model_pair_check.h"
#include "crossparam/common/unit_scale.h"
#include "crossparam/refine/map_refinement.h"
#include "kernel/console.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"
#include "wire/map_quality.h"

namespace {

// Processor time in milliseconds, for the console's stage lines.
long ClockMs() { return static_cast<long>(std::clock() * 1000.0 / CLOCKS_PER_SEC); }

// Wall-clock seconds since a start point, for the report.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ClusteringCrossParameterization::ClusteringCrossParameterization(KMeshPatch* mesh1, KMeshPatch* mesh2,
                                                                 KModelView* view1, KModelView* view2,
                                                                 KBody* bodies[2])
    : m_pBody{bodies ? bodies[0] : nullptr, bodies ? bodies[1] : nullptr},
      m_pView{view1, view2},
      m_pPatch{mesh1, mesh2} {
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j) m_pathSlots[m][PairIndex(i, j)] = new PathSlot;
    SampleEdgeNodes(0);
    SampleEdgeNodes(1);
}

ClusteringCrossParameterization::~ClusteringCrossParameterization() {
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) {
            // The bodies may outlive us only in tests; never leave them pointing at freed records.
            if (m_pBody[m] && m_pBody[m]->m_pathSlots[k] == m_pathSlots[m][k]) m_pBody[m]->m_pathSlots[k] = nullptr;
            delete m_pathSlots[m][k];
        }
}

void ClusteringCrossParameterization::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ConsolePrintV(m_nErrorCount, format, args);
    va_end(args);
}

void ClusteringCrossParameterization::Fail(const char* format, ...) {
    if (!m_failure.empty()) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_failure = text;
}

void ClusteringCrossParameterization::SampleEdgeNodes(int m) {
    KMeshPatch* patch = m_pPatch[m];
    if (!patch) return;
    for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
        const double length = e->GetLength();
        double sum = 0.0;
        int count = 0;
        for (KMeshNode* end : {e->m_pStartNode, e->m_pEndNode}) {
            for (KMeshEdge* f : Items<KMeshEdge>(end->m_edgeList)) sum += f->GetLength();
            count += end->m_edgeList.GetCount();
        }
        // A third of the mean length of the edges around e (e counted once).
        const double spacing = count > 1 ? (sum - length) / (count - 1) / 3.0 : 0.0;
        int n = spacing > 0.0 ? static_cast<int>(length / spacing) : 3;
        if (n < 3) n = 3;
        KeepProgressAlive();
        for (int c = 1; c <= n; ++c) {
            auto* en = new BRV_ATTRIB_EDGENODE;
            en->m_t = static_cast<double>(c) / (n + 1);
            en->m_nVirtual = c;
            en->m_pEdge = e;
            e->m_edgeNodeList.AddTail(en);
        }
    }
}

void ClusteringCrossParameterization::SplitFeatureEdges() {
    for (KMeshPatch* patch : m_pPatch) {
        if (!patch) continue;
        // Collected first: a split replaces the edge in place and appends new ones.
        std::vector<KMeshEdge*> joined;
        for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList))
            if (e->m_pStartNode->m_nFeatureIndex >= 0 && e->m_pEndNode->m_nFeatureIndex >= 0) joined.push_back(e);
        for (KMeshEdge* e : joined) addMidEdgeNode(patch, e);
    }
}

// Slots must be filled alike on both models; the run stops before any work otherwise.
bool ClusteringCrossParameterization::CheckInput() {
    bool missing = false;
    for (int i = 0; i < kFeatureSlotNum; ++i) {
        const bool a = m_pIndexBuffer[0][i] == -1, b = m_pIndexBuffer[1][i] == -1;
        if (a && !b) Print("ERROR: Missing feature point %d in mode 1\n", i + 1);
        if (b && !a) Print("ERROR: Missing feature point %d in mode 2\n", i + 1);
        if (a != b) {
            Fail("feature point %d is set on model %d only", i + 1, a ? 2 : 1);
            m_suspects.Single({i}, "");
        }
        missing = missing || a != b;
    }
    return !missing;
}

// Every later stage reads a filled slot's node, its faces and the faces on both sides of every
// edge; input that breaks this is refused here with a message instead of a wrong base domain.
bool ClusteringCrossParameterization::ResolveFeatureNodes() {
    bool ok = true;
    for (int m = 0; m < 2; ++m) {
        std::vector<KMeshNode*> nodes;
        if (m_pPatch[m])
            for (KMeshNode* n : Items<KMeshNode>(m_pPatch[m]->m_nodeList)) nodes.push_back(n);
        for (int j = 0; j < kFeatureSlotNum; ++j) {
            const int v = m_pIndexBuffer[m][j];
            m_fpNodes[m][j] = (v >= 1 && v <= static_cast<int>(nodes.size())) ? nodes[v - 1] : nullptr;
            if (v == -1) continue;
            if (!m_fpNodes[m][j]) {
                Print("ERROR: feature point %d of model %d names no vertex\n", j + 1, m + 1);
                Fail("feature point %d of model %d names no vertex", j + 1, m + 1);
                m_suspects.Single({j}, "");
                ok = false;
            } else if (m_fpNodes[m][j]->m_faceList.IsEmpty()) {
                Print("ERROR: feature point %d of model %d lies on no face\n", j + 1, m + 1);
                Fail("feature point %d of model %d lies on no face", j + 1, m + 1);
                m_suspects.Single({j}, "");
                ok = false;
            }
        }
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j)
                if (m_fpNodes[m][i] && m_fpNodes[m][i] == m_fpNodes[m][j]) {
                    Print("ERROR: feature points %d and %d of model %d are the same vertex\n", i + 1, j + 1, m + 1);
                    Fail("feature points %d and %d of model %d are the same vertex", i + 1, j + 1, m + 1);
                    m_suspects.Single({i, j}, "");
                    ok = false;
                }
        if (m_pPatch[m])
            for (KMeshEdge* e : Items<KMeshEdge>(m_pPatch[m]->m_edgeList))
                if (!e->m_pLeftFace || !e->m_pRightFace) {
                    Print("ERROR: model %d is not closed: the clustering method needs closed meshes\n", m + 1);
                    Fail("model %d is not closed", m + 1);
                    ok = false;
                    break;
                }
    }
    if (!m_pPatch[0] || !m_pPatch[1]) {
        Fail("a model is missing");
        ok = false;
    }
    return ok;
}

void ClusteringCrossParameterization::RedrawView(int m) {
    if (KModelView* view = m_pView[m]) {
        view->InvalidateDisplayLists();
        view->Refresh();
    }
}

void ClusteringCrossParameterization::FillReport(RunReport::Status status, const char* failure) {
    RunReport r;
    r.status = status;
    r.failure = failure;
    r.stageSeconds = m_stageSeconds;
    r.errorLines = m_nErrorCount;
    r.mapped = false;
    if (status != RunReport::Status::Completed) m_suspects.Fill(r);
    m_report = std::move(r);
}

void ClusteringCrossParameterization::Run(int indexBuffers[2][kFeatureSlotNum]) {
    m_nErrorCount = 0;
    m_stageSeconds.clear();
    m_failure.clear();
    m_suspects.Clear();
    m_pIndexBuffer = indexBuffers;
    const auto wall0 = std::chrono::steady_clock::now();
    ProgressScope progress(m_pProgress);
    // The checks and the clearing before the first stage take a while on big models.
    ReportProgress("Segmentation");

    if (!CheckInput() || !ResolveFeatureNodes()) {
        m_pIndexBuffer = nullptr;
        FillReport(RunReport::Status::Refused, m_failure.c_str());
        return;
    }
    // The pair as a whole (genus, orientation), in the user's units before any scaling: the
    // sentence may quote figures.
    const std::string pairFault = CheckModelPair(*m_pPatch[0], *m_pPatch[1]);
    if (!pairFault.empty()) {
        Print("ERROR: %s\n", pairFault.c_str());
        m_failure = "The run was refused: " + pairFault;
        NotifyUser(m_failure);
        m_pIndexBuffer = nullptr;
        FillReport(RunReport::Status::Refused, m_failure.c_str());
        return;
    }
    // Tolerances of the stages are absolute: run the pair near unit size, exactly scaled.
    UnitScale unitScale(m_pPatch[0], m_pPatch[1]);
    // Model 1's triangles before this run refines it: the final result is made of them, and the
    // map refinement watches them.
    std::vector<std::array<KMeshNode*, 3>> sourceTriangles;
    for (KMeshFace* f : Items<KMeshFace>(m_pPatch[0]->m_faceList))
        if (f->m_nEdgeNum == 3) sourceTriangles.push_back({f->GetNode(1), f->GetNode(2), f->GetNode(3)});
    m_refinement = MapRefinementResult();
    // A run starts from a clean network: the paths and marks of an earlier run (of this method or
    // of the direct method on the same models) would hem the new paths in.
    Clear();
    // The searches must never pass through a feature point.
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < kFeatureSlotNum; ++j)
            if (KMeshNode* n = m_fpNodes[m][j]) {
                n->m_bIncluded = 1;
                n->m_nFeatureIndex = j;
            }
    SplitFeatureEdges();

    const long t0 = ClockMs();
    RunReport::Status status = RunReport::Status::Failed;
    std::string failure = "completed";
    OptimizationFigures optimization;
    MappingStats mapping;
    m_bMapped = false;
    m_nSwaps = m_nMerges = 0;
    m_mergedPatches.clear();
    auto stage = [&](const char* name, auto&& body) {
        const auto wall = std::chrono::steady_clock::now();
        auto result = body();
        m_stageSeconds.emplace_back(name, Since(wall));
        return result;
    };
    long t = ClockMs();
    ReportProgress("Segmentation");
    const bool segmented = stage("segmentation", [&] { return Segmentation(0); });
    Print("Segmention: %lds\n", (ClockMs() - t) / 1000);
    do {
        if (progress.Cancelled()) break;
        if (!segmented) {
            failure = m_failure.empty() ? "model 1 could not be segmented into one cluster per feature point" : m_failure;
            break;
        }
        t = ClockMs();
        const bool linked = stage("link", [&] { return linkCluster(); });
        if (progress.Cancelled()) break;
        if (!linked) {
            Print("ERROR: cannot build up the base domain in mode 1\n");
            failure = m_failure.empty() ? "the clusters of model 1 could not be linked" : m_failure;
            break;
        }
        Print("linkCluster: %lds\n", (ClockMs() - t) / 1000);
        t = ClockMs();
        stage("make_simple", [&] { return MakeSimple(); });
        Print("make simple: %lds\n", (ClockMs() - t) / 1000);
        t = ClockMs();
        if (progress.Cancelled()) break;
        stage("triangulation", [&] { return Patch_Triangulation(); });
        Print("Triangulation: %lds\n", (ClockMs() - t) / 1000);
        t = ClockMs();
        if (progress.Cancelled()) break;
        if (!CheckTriangulation()) {
            Print("ERROR: Base Domain in model 1 is not completed!\n");
            failure = m_failure.empty() ? "the base domain of model 1 is not a triangulation" : m_failure;
            break;
        }
        Print("check triangulation: %lds\n", (ClockMs() - t) / 1000);
        const long t1 = ClockMs();
        Print("Transfer base domain to second model\n");
        const long t2 = ClockMs();
        const bool transferred = stage("transfer", [&] { return Segmentation(1) && TransferBaseDomain(); });
        if (progress.Cancelled()) break;
        if (!transferred) {
            Print("ERROR: Fail to link cluster in model 2\n");
            Print("ERROR: Fail to transfer base domain\n");
            failure = m_failure.empty() ? "the base domain could not be transferred to model 2" : m_failure;
            break;
        }
        Print("Segmentation + link possible path: %lds\n", (ClockMs() - t2) / 1000);
        Print("transfer base domain: %lds\n", (ClockMs() - t1) / 1000);
        // A check of the feature points ends with the base domain on both models.
        if (m_bBaseDomainOnly) {
            status = RunReport::Status::Completed;
            break;
        }
        const long t3 = ClockMs();
        // The stretch the base domain gives as it was transferred, to measure the optimization.
        optimization.ran = true;
        const bool optimized = stage("optimization", [&] {
            OpenCornerWedges();
            MapModels(m_pPatch[0], m_pPatch[1]);
            optimization.stretchBefore = ComputeStretch(m_pPatch[0], false);
            return SwapAndMerge();
        });
        if (progress.Cancelled()) break;
        if (!optimized) {
            Print("ERROR: Fail to do optimization\n");
            NotifyUser("ERROR(s) happened!");
            failure = "the base domains of the two models do not match for the optimization";
            break;
        }
        Print("Optimization: %ld ms\n", ClockMs() - t3);
        t = ClockMs();
        stage("mapping", [&] {
            MapModels(m_pPatch[0], m_pPatch[1]);
            const bool located = m_mapStats.failedNodes == 0 && m_mapStats.unmappedNodes == 0;
            optimization.stretchAfter = ComputeStretch(m_pPatch[0], false);
            // The merges were judged patch pair by patch pair; on the whole model they must not
            // cost located nodes or stretch, or they are taken back.
            if (m_nMerges > 0 && (!located || optimization.stretchAfter > optimization.stretchBefore)) {
                Print("WARNING: the merged patches map worse than the triangles; the merges are undone\n");
                UndoMerges();
                MapModels(m_pPatch[0], m_pPatch[1]);
                optimization.stretchAfter = ComputeStretch(m_pPatch[0], false);
            }
            return true;
        });
        Print("Mapping: %lds\n", (ClockMs() - t) / 1000);
        if (progress.Cancelled()) break;
        optimization.swaps = m_nSwaps;
        optimization.merges = m_nMerges;
        mapping = m_mapStats;
        for (KMeshPatch* patch : m_pPatch)
            for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) f->m_nRegion = -1;
        // Every node has an image (located, or placed as the fallbacks say); anything less is no
        // mapping to show or export.
        m_bMapped = mapping.unmappedNodes == 0 && mapping.patchCount[0] > 0 &&
                    mapping.patchCount[0] == mapping.patchCount[1];
        if (!m_bMapped) {
            failure = "some nodes of model 1 have no image on model 2";
            break;
        }
        if (MapRefinement()) {
            std::vector<const KMeshNode*> fixed;
            for (int j = 0; j < kFeatureSlotNum; ++j)
                if (m_fpNodes[0][j]) fixed.push_back(m_fpNodes[0][j]);
            // No base domain for the twisted-disc step: this method's map comes unrelaxed, with folds
            // all over on fine meshes, and there a folded disc tells of no twist.
            m_refinement = RefineMap(m_pPatch[0], m_pPatch[1], sourceTriangles, fixed, RefinementOptions());
            if (m_refinement.ran) {
                m_stageSeconds.emplace_back("refine_map", m_refinement.seconds);
                Print("%s", DescribeRefinement(m_refinement).c_str());
            }
        }
        status = RunReport::Status::Completed;
    } while (false);

    const long total = ClockMs() - t0;
    unitScale.Restore();
    m_stageSeconds.emplace_back("total", Since(wall0));
    if (progress.Cancelled()) {
        // Whatever stage was cut short, the user gets the models as Clear leaves them.
        Clear();
        Print("cancelled\n");
        std::fflush(stdout);
        m_pIndexBuffer = nullptr;
        FillReport(RunReport::Status::Cancelled, "cancelled");
        return;
    }
    RedrawView(0);
    RedrawView(1);
    char text[128];
    std::snprintf(text, sizeof text, "End of Clustering Cross-Parameterization: %lds\n\n\n", total / 1000);
    Print("%s", text);
    std::fflush(stdout);
    NotifyUser(text);
    m_pIndexBuffer = nullptr;
    FillReport(status, failure.c_str());
    m_report.optimization = optimization;
    m_report.mapping = mapping;
    m_report.mapped = m_bMapped;
    m_report.refinement = m_refinement;
}

void ClusteringCrossParameterization::Clear() {
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < kPairNum; ++k) {
            if (PathSlot* slot = m_pathSlots[m][k]) slot->Reset();
            m_pathLength[m][k] = 0.0;
            if (m_pBody[m]) m_pBody[m]->m_pathSlots[k] = nullptr;
        }
        KMeshPatch* patch = m_pPatch[m];
        if (!patch) continue;
        for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) f->m_nRegion = -1;
        for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
            KeepProgressAlive();
            e->m_bIncluded = 0;
            for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList)) {
                en->m_bIncluded = 0;
                en->m_predList.RemoveAll();
            }
        }
        for (KMeshNode* n : Items<KMeshNode>(patch->m_nodeList)) {
            if (n->m_nFeatureIndex == -1) n->m_bIncluded = 0;
            n->m_nPathIndex = -1;
            n->m_nPathNo = 0;
            n->ClearIntList();
            n->m_predList.RemoveAll();
        }
        RedrawView(m);
    }
    m_report = RunReport();
    m_bMapped = false;
    m_mergedPatches.clear();
}
