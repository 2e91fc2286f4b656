#include "app/run_diagnosis.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/blend.h"
#include "app/main_frame.h"
#include "crossparam/common/exchanged_feature_points.h"
#include "crossparam/common/map_diagnosis.h"
#include "crossparam/method.h"
#include "kernel/progress.h"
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

// Two slots that fit the models' distances better exchanged, on the models as the run left them
// (its vertex feature points; the ones it put on edges or faces are vertices by now).
std::vector<ExchangedFeaturePoints> ExchangedSlots(CMainFrame& frame) {
    const KMeshPatch* models[2] = {frame.ModelMesh(0), frame.ModelMesh(1)};
    if (!models[0] || !models[1]) return {};
    int indices[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            const FeaturePoint& fp = frame.m_featurePoints[m][k];
            indices[m][k] = fp.type == 0 && fp.node ? fp.node->m_nIndex : -1;
        }
    return FindExchangedFeaturePoints(*models[0], *models[1], indices);
}

void PrintExchanged(const ExchangedFeaturePoints& pair) {
    std::printf("%s\n", DescribeExchangedFeaturePoints(pair).c_str());
    std::printf("Distance misfit of feature points %d and %d: %.3f as given, %.3f exchanged\n", pair.a + 1,
                pair.b + 1, pair.before, pair.after);
}

// The suspects (1-based) with the exchanged pairs' slots first, then others (1-based) not among
// them, at most 6; the pairs are printed.
std::vector<int> ExchangedFirst(const std::vector<ExchangedFeaturePoints>& exchanged, const std::vector<int>& others) {
    std::vector<int> slots;
    auto add = [&](int s) {
        if (std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
    };
    for (const ExchangedFeaturePoints& pair : exchanged) {
        PrintExchanged(pair);
        add(pair.a + 1);
        add(pair.b + 1);
    }
    for (int s : others) add(s);
    if (slots.size() > 6) slots.resize(6);
    return slots;
}

std::string ExchangedAdvice(const ExchangedFeaturePoints& pair) {
    return DescribeExchangedFeaturePoints(pair) + " Check that they sit on the same places of both models.";
}

}  // namespace

RunDiagnosis DiagnoseRun(CMainFrame& frame, const CrossParameterizationMethod& method) {
    ReportProgress("Checking the map");
    RunDiagnosis d;
    const RunReport& report = method.LastReport();
    if (report.status != RunReport::Status::Completed) {
        d.suspects = report.suspects;
        d.advice = report.suspectAdvice;
        if (d.advice.empty() && !d.suspects.empty())
            d.advice =
                "The run could not use feature points " + SlotList(ZeroBased(d.suspects)) + ": check them.";
        // A base domain that would not close may be the doing of two exchanged slots, which the
        // stage that failed cannot see: they go first.
        if (report.status == RunReport::Status::Failed) {
            const std::vector<ExchangedFeaturePoints> exchanged = ExchangedSlots(frame);
            if (!exchanged.empty()) {
                d.suspects = ExchangedFirst(exchanged, d.suspects);
                d.advice = ExchangedAdvice(exchanged.front());
            }
        }
    } else if (report.mapped) {
        std::unique_ptr<KMeshPatch> result = BuildFinalResultMesh(frame);
        const KMeshPatch* target = frame.ModelMesh(1);
        if (result && target) {
            const MapDistortion distortion = MeasureMapDistortion(*result, *target);
            const std::vector<FeaturePointBlame> ranked =
                RankFeaturePoints(*result, distortion, FeatureNodes(frame, result->GetNodeCount()));
            const std::vector<int> suspects = SuspectSlots(ranked, distortion);
            // Exchanged slots come first: the map around them may look no worse than a hard pair's.
            const std::vector<ExchangedFeaturePoints> exchanged = ExchangedSlots(frame);
            if (!exchanged.empty()) {
                d.warning = true;
                std::vector<int> others;
                for (int s : suspects) others.push_back(s + 1);
                d.suspects = ExchangedFirst(exchanged, others);
                d.advice = ExchangedAdvice(exchanged.front());
            } else if (!suspects.empty()) {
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
