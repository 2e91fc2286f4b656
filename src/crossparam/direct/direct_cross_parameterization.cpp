#include "crossparam/direct/direct_cross_parameterization.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crossparam/common/model_pair_check.h"
#include "crossparam/common/unit_scale.h"
#include "crossparam/refine/disc_relayout.h"
#include "kernel/console.h"
#include "kernel/progress.h"
#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"

namespace {

// Processor time in milliseconds.
long ClockMs() { return static_cast<long>(std::clock() * 1000.0 / CLOCKS_PER_SEC); }

// Wall-clock seconds since a start point, for the stage figures of the benchmark.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The edge-node searches and the refinement need a face on each side of an edge.
bool HasBothFaces(const KMeshEdge* e) { return e->m_pLeftFace && e->m_pRightFace; }

}  // namespace

DirectCrossParameterization::DirectCrossParameterization(KMeshPatch* meshS, KMeshPatch* meshT,
                                                         KModelView* viewS, KModelView* viewT,
                                                         KBody* bodies[2])
    : m_pBody{bodies ? bodies[0] : nullptr, bodies ? bodies[1] : nullptr},
      m_pView{viewS, viewT},
      m_pPatch{meshS, meshT} {
    for (int k = 0; k < kPairNum; ++k) m_pairIndex[k] = k;
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j) m_pathSlots[m][PairIndex(i, j)] = new PathSlot;
    m_seedArray.Resize(1);
}

DirectCrossParameterization::~DirectCrossParameterization() {
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kPairNum; ++k) {
            // The bodies may outlive us only in tests; never leave them pointing at freed records.
            if (m_pBody[m] && m_pBody[m]->m_pathSlots[k] == m_pathSlots[m][k])
                m_pBody[m]->m_pathSlots[k] = nullptr;
            delete m_pathSlots[m][k];
        }
    for (ZolHeapNode*& n : m_heapNodes) {
        delete n;
        n = nullptr;
    }
    delete m_pHeap;
    m_seedArray.Clear();
    m_distanceArray.Clear();
    m_edgeFlagArray.Clear();
}

void DirectCrossParameterization::Print(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    const int before = m_nErrorCount;
    ConsolePrintV(m_nErrorCount, format, args);
    if (m_nErrorCount != before && m_firstErrorLine.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, copy);
        m_firstErrorLine = text;
        while (!m_firstErrorLine.empty() && std::isspace(static_cast<unsigned char>(m_firstErrorLine.back())))
            m_firstErrorLine.pop_back();
    }
    va_end(copy);
    va_end(args);
}

void DirectCrossParameterization::NoteFailure(const char* format, ...) {
    if (!m_failure.empty()) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_failure = text;
}

std::string DirectCrossParameterization::FailureSentence() const {
    if (m_lastStatus == RunStatus::Completed) {
        if (m_nErrorCount == 0) return "completed";
        // Every stage passed, yet something went wrong on the way: not a result to trust.
        if (m_firstErrorLine.empty())
            return "The mapping stage reported " + std::to_string(m_nErrorCount) + " error line(s).";
        return "The run reported " + std::to_string(m_nErrorCount) + " error line(s); the first was: \"" +
               m_firstErrorLine + "\".";
    }
    if (m_lastStatus == RunStatus::Cancelled) return "cancelled";
    if (!m_failure.empty()) return m_failure;
    std::string s = Describe(m_lastStatus);
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (!m_firstErrorLine.empty()) s += " (first error: \"" + m_firstErrorLine + "\")";
    return s + ".";
}

std::vector<KMeshNode*> DirectCrossParameterization::NodeIndex(int m) const {
    std::vector<KMeshNode*> nodes;
    if (!m_pPatch[m]) return nodes;
    nodes.reserve(m_pPatch[m]->GetNodeCount());
    for (KMeshNode* n : Items<KMeshNode>(m_pPatch[m]->m_nodeList)) nodes.push_back(n);
    return nodes;
}

int DirectCrossParameterization::Valence(int m, int slot) const {
    const KMeshNode* n = m_fpNodes[m][slot];
    return n ? n->m_intList.count : 0;
}

// Every stage picks slots by the buffer value, so a slot must name a distinct vertex on both
// models or on neither; anything else would hand null nodes to the stages.
bool DirectCrossParameterization::ResolveFeatureNodes() {
    bool ok = m_pPatch[0] && m_pPatch[1];
    for (int m = 0; m < 2; ++m) {
        const std::vector<KMeshNode*> nodes = NodeIndex(m);
        for (int j = 0; j < kFeatureSlotNum; ++j) {
            const int v = m_pIndexBuffer[m][j];
            m_fpNodes[m][j] = (v >= 1 && v <= static_cast<int>(nodes.size())) ? nodes[v - 1] : nullptr;
            if (v != -1 && !m_fpNodes[m][j]) {
                Print("ERROR: feature point %d of model %d names no vertex\n", j + 1, m + 1);
                NoteFailure("The run was refused: feature point %d of model %d names no vertex of the model.", j + 1,
                            m + 1);
                m_suspects.Single({j}, m_failure);
                ok = false;
            }
        }
    }
    for (int j = 0; j < kFeatureSlotNum && ok; ++j)
        if ((m_pIndexBuffer[0][j] == -1) != (m_pIndexBuffer[1][j] == -1)) {
            Print("ERROR: feature point %d is set on one model only\n", j + 1);
            NoteFailure("The run was refused: feature point %d is set on model %d only; every feature point "
                        "must be set on both models.",
                        j + 1, m_pIndexBuffer[0][j] == -1 ? 2 : 1);
            m_suspects.Single({j}, m_failure);
            ok = false;
        }
    for (int m = 0; m < 2 && ok; ++m)
        for (int i = 0; i < kFeatureSlotNum; ++i)
            for (int j = i + 1; j < kFeatureSlotNum; ++j)
                if (m_fpNodes[m][i] && m_fpNodes[m][i] == m_fpNodes[m][j]) {
                    Print("ERROR: feature points %d and %d of model %d are the same vertex\n", i + 1, j + 1,
                          m + 1);
                    NoteFailure("The run was refused: feature points %d and %d of model %d are on the same vertex "
                                "%d.",
                                i + 1, j + 1, m + 1, m_fpNodes[m][i]->m_nIndex);
                    m_suspects.Single({i, j}, m_failure);
                    ok = false;
                }
    if (!ok) return false;
    // The searches must never pass through a feature point; after Clear their marks are gone.
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < kFeatureSlotNum; ++j)
            if (KMeshNode* n = m_fpNodes[m][j]) {
                n->m_bIncluded = 1;
                n->m_nFeatureIndex = j;
            }
    return true;
}

void DirectCrossParameterization::RedrawViews() {
    for (KModelView* view : m_pView)
        if (view) {
            view->InvalidateDisplayLists();
            view->Refresh();
        }
}

void DirectCrossParameterization::Run(int indexBuffers[2][kFeatureSlotNum]) {
    ProgressScope progress(m_pProgress);
    // The clearing and the checks before the first stage take a while on big models.
    ReportProgress("Matching paths", 0.0);
    // What a user expects from a second run is the result of the first one, not a run
    // constrained by the paths left behind: start from a cleared state.
    if (m_bHasRun) Clear();
    m_bHasRun = true;
    m_nErrorCount = 0;
    m_failure.clear();
    m_suspects.Clear();
    m_firstErrorLine.clear();
    m_pIndexBuffer = indexBuffers;
    m_times = StageTimes();
    m_mapping = MappingStats();
    m_refinement = MapRefinementResult();
    // The images of an earlier run do not cover the nodes this run inserts.
    m_bMapped = false;
    const auto wall0 = std::chrono::steady_clock::now();
    // Model 1's triangles before the paths refine it: the final result is made of them.
    m_sourceTriangles.clear();
    if (m_pPatch[0])
        for (KMeshFace* f : Items<KMeshFace>(m_pPatch[0]->m_faceList))
            if (f->m_nEdgeNum == 3)
                m_sourceTriangles.push_back({f->GetNode(1), f->GetNode(2), f->GetNode(3)});

    const long t0 = ClockMs();
    // In the user's units, before any scaling: the sentence may quote figures.
    const std::string pairFault =
        m_pPatch[0] && m_pPatch[1] ? CheckModelPair(*m_pPatch[0], *m_pPatch[1]) : "Both models are needed.";
    // Tolerances of the stages are absolute: run the pair near unit size, exactly scaled.
    UnitScale unitScale(m_pPatch[0], m_pPatch[1]);
    if (!pairFault.empty()) {
        Print("ERROR: %s\n", pairFault.c_str());
        NoteFailure("The run was refused: %s", pairFault.c_str());
        m_lastStatus = RunStatus::BadInput;
    } else if (!ResolveFeatureNodes()) {
        m_lastStatus = RunStatus::BadInput;
    } else {
        m_lastStatus = RunStatus::Completed;
        long t1 = ClockMs();
        auto wall = std::chrono::steady_clock::now();
        MatchPaths();
        m_times.matchPaths = Since(wall);
        long t2 = ClockMs();
        Print("Adding Edge path required : %lds\n", (t2 - t1) / 1000);

        for (int m = 0; m < 2; ++m)
            for (int j = 0; j < kFeatureSlotNum; ++j)
                if (Filled(m, j)) UpdateNeighborRing(j, m);
        AddVirtualEdgeNodes();

        wall = std::chrono::steady_clock::now();
        const bool simple = !progress.Cancelled() && MakeSimple();
        m_times.makeSimple = Since(wall);
        if (!simple) {
            m_lastStatus = RunStatus::MakeSimpleFailed;
        } else {
            AddVirtualEdgeNodes();
            const long t3 = ClockMs();
            wall = std::chrono::steady_clock::now();
            TriangulatePatches();
            m_times.triangulate = Since(wall);
            const long t4 = ClockMs();
            Print("Adding Face path required : %lds\n", (t4 - t3) / 1000);

            const bool missing = progress.Cancelled() || CheckTriangles(false);
            Print("checked all patch!\n");
            if (missing) {
                m_lastStatus = RunStatus::MissingSide;
            } else {
                wall = std::chrono::steady_clock::now();
                FlipPaths();
                m_times.flipPaths = Since(wall);
                if (!progress.Cancelled() && CheckTriangles(true)) {
                    m_lastStatus = RunStatus::MissingAfterFlip;
                    m_times.total = Since(wall0);
                    m_pIndexBuffer = nullptr;
                    FillReport();
                    // No closing box here, but the user must still learn why nothing happened.
                    NotifyUser(m_report.failure);
                    return;
                }
                Print("checked all patch!\n");
                // A check of the feature points ends with a closed base domain.
                if (!m_bBaseDomainOnly) {
                    SplitPathChords();
                    wall = std::chrono::steady_clock::now();
                    BuildAndMap();
                    m_times.buildAndMap = Since(wall) - m_times.refineMap;
                }
            }
        }
    }

    const long t5 = ClockMs();
    m_times.total = Since(wall0);
    unitScale.Restore();
    if (progress.Cancelled()) {
        // Whatever stage was cut short, the user gets the models as Clear leaves them.
        m_lastStatus = RunStatus::Cancelled;
        m_bMapped = false;
        Clear();
        Print("cancelled\n");
        std::fflush(stdout);
        m_pIndexBuffer = nullptr;
        FillReport();
        return;
    }
    RedrawViews();
    char text[128];
    std::snprintf(text, sizeof text, "End of Cross-Parameterization: %lds\n", (t5 - t0) / 1000);
    Print("%s", text);
    std::fflush(stdout);
    m_pIndexBuffer = nullptr;
    FillReport();
    // What failed comes first; the closing box stays as every run shows it.
    if (m_report.status != RunReport::Status::Completed) NotifyUser(m_report.failure);
    NotifyUser(text);
}

const char* DirectCrossParameterization::Describe(RunStatus status) {
    switch (status) {
        case RunStatus::NotRun:
            return "the direct method did not run";
        case RunStatus::BadInput:
            return "the feature points do not name vertices alike on both models";
        case RunStatus::MakeSimpleFailed:
            return "the path network could not be joined on model 2";
        case RunStatus::MissingSide:
            return "a side of the base domain was missing after triangulation";
        case RunStatus::MissingAfterFlip:
            return "a side of the base domain was missing after flipping";
        case RunStatus::MappingFailed:
            return "model 1 could not be mapped onto model 2";
        case RunStatus::Cancelled:
            return "cancelled";
        case RunStatus::Completed:
            return "completed";
    }
    return "unknown";
}

void DirectCrossParameterization::FillReport() {
    RunReport r;
    switch (m_lastStatus) {
        case RunStatus::NotRun: r.status = RunReport::Status::NotRun; break;
        case RunStatus::BadInput: r.status = RunReport::Status::Refused; break;
        case RunStatus::Completed: r.status = RunReport::Status::Completed; break;
        case RunStatus::Cancelled: r.status = RunReport::Status::Cancelled; break;
        default: r.status = RunReport::Status::Failed; break;
    }
    r.failure = FailureSentence();
    // A run that printed errors is not reported as completed, whatever its stages returned.
    if (r.status == RunReport::Status::Completed && m_nErrorCount > 0) r.status = RunReport::Status::Failed;
    r.stageSeconds = {{"match_paths", m_times.matchPaths},   {"make_simple", m_times.makeSimple},
                      {"triangulate", m_times.triangulate},  {"flip_paths", m_times.flipPaths},
                      {"build_and_map", m_times.buildAndMap}};
    if (m_refinement.ran) r.stageSeconds.push_back({"refine_map", m_times.refineMap});
    r.stageSeconds.push_back({"total", m_times.total});
    r.errorLines = m_nErrorCount;
    r.mapped = m_bMapped;
    r.mapping = m_mapping;
    r.refinement = m_refinement;
    if (r.status != RunReport::Status::Completed) m_suspects.Fill(r);
    m_report = std::move(r);
}

void DirectCrossParameterization::AddVirtualEdgeNodes() {
    for (KMeshPatch* patch : m_pPatch) {
        if (!patch) continue;
        for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
            KeepProgressAlive();
            AddVirtualMidpoint(e);
        }
    }
}

void DirectCrossParameterization::AddVirtualMidpoint(KMeshEdge* e) {
    if (e->m_bIncluded || !e->m_pStartNode->m_bIncluded || !e->m_pEndNode->m_bIncluded) return;
    if (!e->m_edgeNodeList.IsEmpty() || !HasBothFaces(e)) return;
    auto* en = new BRV_ATTRIB_EDGENODE;
    en->m_t = 0.5;
    en->m_nVirtual = 1;
    en->m_pEdge = e;
    e->m_edgeNodeList.AddTail(en);
}

bool DirectCrossParameterization::CheckTriangles(bool strict) {
    bool missing = false;
    for (int j = 0; j < kFeatureSlotNum; ++j) {
        if (!Filled(0, j) || !m_fpNodes[0][j]) continue;
        const KIntList& ring = m_fpNodes[0][j]->m_intList;
        for (const KIntListNode* p = ring.head; p; p = p->next) {
            const int a = p->value;
            const int b = (p->next ? p->next : ring.head)->value;
            const int lo = a < b ? a : b, hi = a < b ? b : a;
            // A neighbour listed next to itself (valence 1) can never close a triangle.
            const bool needed =
                lo == hi || lo < 0 || hi >= kFeatureSlotNum || !m_pathSlots[0][PairIndex(lo, hi)]->HasPath();
            if (!needed) continue;
            Print("ERROR: %d to %d is needed\n", lo + 1, hi + 1);
            if (lo == hi)
                m_suspects.Pair(j, lo, 0);
            else
                m_suspects.Order(lo, hi, j);
            if (lo == hi)
                NoteFailure("The base domain could not be closed: feature point %d is joined to feature point %d "
                            "only.",
                            j + 1, lo + 1);
            else
                NoteFailure("The base domain could not be closed: the side from feature point %d to %d is "
                            "missing%s.",
                            lo + 1, hi + 1, strict ? " after flipping" : "");
            missing = true;
            if (strict) return true;
        }
    }
    return missing;
}

void DirectCrossParameterization::SplitPathChords() {
    for (KMeshPatch* patch : m_pPatch) {
        if (!patch) continue;
        // Collected first: every split appends edges and replaces the split one in place.
        std::vector<KMeshEdge*> chords;
        for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
            KeepProgressAlive();
            if (e->m_pStartNode->m_bIncluded && e->m_pEndNode->m_bIncluded && !e->m_bIncluded &&
                HasBothFaces(e))
                chords.push_back(e);
        }
        for (KMeshEdge* e : chords) addMidEdgeNode(patch, e);
    }
}

void DirectCrossParameterization::BuildAndMap() {
    PatchMapping mapping;
    mapping.SetSourceTriangles(m_sourceTriangles);
    mapping.BuildAndMap(m_pPatch[0], m_pPatch[1]);
    m_mapping = mapping.Stats();
    m_nErrorCount += m_mapping.errorLines;
    m_bMapped = m_mapping.completed;
    ColourFinalPatches();
    if (!m_bMapped) {
        m_lastStatus = RunStatus::MappingFailed;
        if (m_mapping.patchCount[0] != m_mapping.patchCount[1] || m_mapping.patchCount[0] == 0)
            NoteFailure("Model 1 could not be mapped onto model 2: the patches do not match (%d on model 1, %d on "
                        "model 2).",
                        m_mapping.patchCount[0], m_mapping.patchCount[1]);
        else if (m_mapping.unmappedNodes > 0)
            NoteFailure("Model 1 could not be mapped onto model 2: %d nodes of model 1 have no image.",
                        m_mapping.unmappedNodes);
    }
    if (m_bMapped && m_bMapRefinement) {
        std::vector<const KMeshNode*> fixed;
        for (int j = 0; j < kFeatureSlotNum; ++j)
            if (m_fpNodes[0][j]) fixed.push_back(m_fpNodes[0][j]);
        const BaseDomainNodes domain =
            BaseDomainOf(m_pathSlots[0], m_pathSlots[1], m_fpNodes[0], m_fpNodes[1], kPairNum, kFeatureSlotNum);
        m_refinement = RefineMap(m_pPatch[0], m_pPatch[1], m_sourceTriangles, fixed, RefinementOptions(),
                                 mapping.TargetLocator(), &domain);
        m_times.refineMap = m_refinement.seconds;
        if (m_refinement.ran) Print("%s", DescribeRefinement(m_refinement).c_str());
    }
    m_sourceTriangles.clear();
}

// The faces carry the patch of the map (their colour on screen), but smoothing moves faces
// across patch boundaries one at a time, so the colours would cross the drawn paths in steps.
// Each piece between base-domain edges takes the patch most of its faces belong to.
void DirectCrossParameterization::ColourFinalPatches() {
    for (KMeshPatch* patch : m_pPatch) {
        if (!patch) continue;
        std::unordered_map<KMeshFace*, bool> seen;
        seen.reserve(static_cast<size_t>(patch->GetFaceCount()));
        std::vector<KMeshFace*> piece, stack;
        for (KMeshFace* start : Items<KMeshFace>(patch->m_faceList)) {
            if (seen[start]) continue;
            piece.clear();
            stack.assign(1, start);
            seen[start] = true;
            std::unordered_map<int, int> votes;
            while (!stack.empty()) {
                KeepProgressAlive();
                KMeshFace* f = stack.back();
                stack.pop_back();
                piece.push_back(f);
                if (f->m_nRegion > 0) ++votes[f->m_nRegion];
                for (int k = 1; k <= f->m_nEdgeNum; ++k) {
                    KMeshEdge* e = f->GetEdge(k);
                    if (!e || e->m_bBaseDomainEdge) continue;
                    KMeshFace* g = e->m_pLeftFace == f ? e->m_pRightFace : e->m_pLeftFace;
                    if (g && !seen[g]) {
                        seen[g] = true;
                        stack.push_back(g);
                    }
                }
            }
            int best = -1, bestVotes = 0;
            for (const auto& [region, count] : votes)
                if (count > bestVotes || (count == bestVotes && region < best)) best = region, bestVotes = count;
            if (best > 0)
                for (KMeshFace* f : piece) f->m_nRegion = best;
        }
    }
}

void DirectCrossParameterization::Clear() {
    delete m_pHeap;
    m_pHeap = nullptr;
    for (ZolHeapNode*& n : m_heapNodes) {
        delete n;
        n = nullptr;
    }
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < kPairNum; ++k) {
            m_bConstructed[k] = 0;
            if (PathSlot* slot = m_pathSlots[m][k]) {
                slot->m_candidatePaths[0].RemoveAll();
                slot->m_paths[0].RemoveAll();
                // Counted per run; the display draws m_nPathNum lists, at most ten.
                slot->m_nPathNum = 0;
                if (m_pBody[m]) m_pBody[m]->m_pathSlots[k] = nullptr;
            }
        }
        KMeshPatch* patch = m_pPatch[m];
        if (!patch) continue;
        // Everything a run leaves on the elements goes, so that the next run meets the mesh as a
        // fresh load of it would; the patch colours go with the patches.
        for (KMeshEdge* e : Items<KMeshEdge>(patch->m_edgeList)) {
            e->m_bIncluded = 0;
            e->m_bBaseDomainEdge = 0;
            e->m_bPathEdge = 0;
            e->m_bVisited = 0;
            e->m_stripList.RemoveAll();
            // The crossing points the searches added; a later search adds what it needs again.
            while (ZolObject* o = e->m_edgeNodeList.RemoveHead()) delete static_cast<BRV_ATTRIB_EDGENODE*>(o);
        }
        for (KMeshNode* n : Items<KMeshNode>(patch->m_nodeList)) {
            n->m_bIncluded = 0;
            n->m_nPathIndex = -1;
            n->ClearIntList();
            n->m_nIdentifiedPatchIndex = -1;
            n->m_predList.RemoveAll();
            n->m_bJunction = 0;
            n->m_bFixed = 0;
        }
        for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) f->m_nRegion = -1;
    }
    RedrawViews();
}
