#include "app/run_diagnosis.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "app/blend.h"
#include "app/main_frame.h"
#include "crossparam/common/map_diagnosis.h"
#include "crossparam/method.h"
#include "mesh/mesh_patch.h"

namespace {

std::string SuspectLine(const std::vector<int>& slots) {
    std::string text = "Suspect feature points:";
    for (size_t i = 0; i < slots.size(); ++i) text += (i ? ", " : " ") + std::to_string(slots[i]);
    return text;
}

std::vector<int> ZeroBased(const std::vector<int>& slots) {
    std::vector<int> out;
    for (int s : slots) out.push_back(s - 1);
    return out;
}

// Model 1's feature points as nodes of the final result (its nodes as loaded); points that were
// inserted on edges or faces by the run are not among them.
std::vector<std::pair<int, int>> FeatureNodes(const CMainFrame& frame, int loadedNodes) {
    std::vector<std::pair<int, int>> nodes;
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        const FeaturePoint& fp = frame.m_featurePoints[0][k];
        if (fp.type == 0 && fp.node && fp.node->m_nIndex >= 1 && fp.node->m_nIndex <= loadedNodes)
            nodes.push_back({k, fp.node->m_nIndex - 1});
    }
    return nodes;
}

}  // namespace

RunDiagnosis DiagnoseRun(CMainFrame& frame, const CrossParameterizationMethod& method) {
    RunDiagnosis d;
    const RunReport& report = method.LastReport();
    if (report.status != RunReport::Status::Completed) {
        d.suspects = report.suspects;
        d.advice = report.suspectAdvice;
        if (d.advice.empty() && !d.suspects.empty())
            d.advice =
                "The run could not use feature points " + SlotList(ZeroBased(d.suspects)) + ": check them.";
    } else if (report.mapped) {
        std::unique_ptr<KMeshPatch> result = BuildFinalResultMesh(frame);
        const KMeshPatch* target = frame.ModelMesh(1);
        if (result && target) {
            const MapDistortion distortion = MeasureMapDistortion(*result, *target);
            const std::vector<FeaturePointBlame> ranked =
                RankFeaturePoints(*result, distortion, FeatureNodes(frame, result->GetNodeCount()));
            const std::vector<int> suspects = SuspectSlots(ranked, distortion);
            if (!suspects.empty()) {
                d.warning = true;
                for (int s : suspects) d.suspects.push_back(s + 1);
                std::printf("%s\n", DescribeMapDistortion(distortion).c_str());
                // What each suspect gathers, so that the user can judge the ranking.
                std::printf("Faces nearest to them (folded, stretched over %gx the median, all):",
                            kStretchedFace);
                for (size_t i = 0; i < suspects.size(); ++i)
                    for (const FeaturePointBlame& b : ranked)
                        if (b.slot == suspects[i])
                            std::printf("%s %d: %d/%d/%d", i ? ";" : "", b.slot + 1, b.folded, b.stretched,
                                        b.faces);
                std::printf("\n");
                d.advice = "The map folds or stretches badly near feature point" +
                           std::string(suspects.size() > 1 ? "s " : " ") + SlotList(suspects) +
                           ": check that they sit on the same places of both models.";
            }
        }
    }
    if (d.suspects.empty()) return d;
    std::printf("%s%s\n", d.warning ? "WARNING: " : "", SuspectLine(d.suspects).c_str());
    std::fflush(stdout);
    MarkSuspects(frame, d.suspects);
    // A refusal's box already said it in the same words.
    if (d.advice != report.failure)
        frame.GetHost().ShowMessageBox(d.warning ? "Warning: " + d.advice : d.advice);
    return d;
}

void ClearSuspectMarks(CMainFrame& frame) {
    for (int m = 0; m < 2; ++m) {
        CZolcoreView& view = frame.View(m);
        for (unsigned char& mark : view.m_markerSuspect) mark = 0;
    }
}

void MarkSuspects(CMainFrame& frame, const std::vector<int>& slots) {
    for (int m = 0; m < 2; ++m) {
        CZolcoreView& view = frame.View(m);
        for (int s : slots)
            if (s >= 1 && s <= kFeatureSlotNum) view.m_markerSuspect[s - 1] = 1;
    }
    frame.GetHost().UpdateAllViews();
}
