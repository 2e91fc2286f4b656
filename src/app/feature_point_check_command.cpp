/*
 * Checks the two feature point tables before a run, working only on fresh copies of the two
 * meshes. Each slot is reduced to a 1-based vertex index in the copy, and the table checks run on
 * those indices. If no finding blocks, each named method builds only its base domain on the
 * copies. Suspect slots from the findings and from the methods are merged. The result is printed,
 * shown in a message box and marked in the views. The user-notify handler is switched to the
 * console for the method runs and then set to message boxes.
 */
#include "app/feature_point_check_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "app/run_diagnosis.h"
#include "crossparam/common/map_diagnosis.h"
#include "crossparam/method.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"

namespace {

// The model's nodes and faces only, in the same order: the base domain's paths refine the copy.
std::unique_ptr<KMeshPatch> CopyOf(const KMeshPatch& mesh,
                                   std::unordered_map<const KMeshNode*, int>& position) {
    auto copy = std::make_unique<KMeshPatch>();
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        // In C++17 the right side of an assignment is evaluated before the left, so size() is read
        // before operator[] inserts the node. The first node therefore gets 0, and the indices
        // match the order of AddNode.
        position[n] = static_cast<int>(position.size());
        copy->AddNode(n->m_coord[0], n->m_coord[1], n->m_coord[2]);
    }
    std::vector<int> corners, counts;
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        int used = 0;
        // Null corners are skipped, and counts records how many were kept, so corners and counts
        // stay in step for BuildTopology.
        for (int c = 1; c <= f->m_nEdgeNum; ++c)
            if (const KMeshNode* n = f->GetNode(c)) {
                corners.push_back(position[n]);
                ++used;
            }
        counts.push_back(used);
    }
    copy->BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
    return copy;
}

// The vertex of a slot (1-based position in the copy), -1 for an empty slot. A point on an edge
// or in a face is checked at the corner of its element nearest to it; note says so.
int SlotNode(const FeaturePoint& fp, const std::unordered_map<const KMeshNode*, int>& position, bool& moved) {
    // Returns -1 for an empty slot, 0 when the slot holds a point whose vertex is not in the copy,
    // and otherwise the vertex's position + 1.
    moved = false;
    const KMeshNode* node = nullptr;
    if (fp.type == 0) {
        node = fp.node;
    } else if (!fp.IsEmpty()) {
        double p[3];
        if (!fp.GetPosition(p[0], p[1], p[2])) return -1;
        std::vector<const KMeshNode*> corners;
        // An edge point uses the edge's two end nodes and a face point uses all the face's nodes;
        // the point is moved to the nearest of these by squared distance.
        if (fp.type == 1 && fp.edgeNode && fp.edgeNode->m_pEdge)
            corners = {fp.edgeNode->m_pEdge->m_pStartNode, fp.edgeNode->m_pEdge->m_pEndNode};
        else if (fp.type == 2 && fp.faceNode && fp.faceNode->m_pFace)
            for (int c = 1; c <= fp.faceNode->m_pFace->m_nEdgeNum; ++c)
                corners.push_back(fp.faceNode->m_pFace->GetNode(c));
        double best = 1e300;
        for (const KMeshNode* c : corners) {
            if (!c) continue;
            const double d = (c->m_coord[0] - p[0]) * (c->m_coord[0] - p[0]) +
                             (c->m_coord[1] - p[1]) * (c->m_coord[1] - p[1]) +
                             (c->m_coord[2] - p[2]) * (c->m_coord[2] - p[2]);
            if (d < best) best = d, node = c;
        }
        moved = node != nullptr;
    }
    // A non-empty point with no usable corner yields 0 rather than -1.
    if (!node) return fp.IsEmpty() ? -1 : 0;
    const auto it = position.find(node);
    return it == position.end() ? 0 : it->second + 1;
}

}  // namespace

bool FeaturePointCheck::WouldComplete() const {
    // A check that never got two models with feature points, or that was cancelled, never predicts
    // completion.
    if (!ready) return false;
    for (const FeaturePointFinding& f : findings)
        if (f.blocking) return false;
    for (const BaseDomain& b : baseDomains)
        if (!b.closed) return false;
    return true;
}

FeaturePointCheck CheckFeaturePoints(CMainFrame& frame, const std::vector<std::string>& methods) {
    FeaturePointCheck check;
    ClearSuspectMarks(frame);
    KMeshPatch* models[2] = {frame.ModelMesh(0), frame.ModelMesh(1)};
    // Both the mesh pointers and at least two bodies are required, plus at least one feature point
    // on either model.
    if (!models[0] || !models[1] || frame.GetDocument().GetBodyCount() < 2 ||
        frame.FeaturePointCount(0) + frame.FeaturePointCount(1) == 0) {
        const char* text = "Check feature points needs two models and their feature points";
        std::printf("%s\n", text);
        frame.ShowStatus(text);
        return check;
    }
    check.ready = true;
    // The window stays live while the base domains are built, and Esc stops the check.
    CMainFrame::BusyScope busy(frame, "Check feature points", true);
    std::unordered_map<const KMeshNode*, int> position[2];
    std::unique_ptr<KMeshPatch> copies[2];
    // Each copy fills its own node-to-position map, which SlotNode then uses for that model.
    for (int m = 0; m < 2; ++m) copies[m] = CopyOf(*models[m], position[m]);
    int indices[2][kFeatureSlotNum];
    std::vector<std::string> notes;
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            bool moved = false;
            // Each moved point adds a note, so a point on an edge of model 2 in slot 5 reads
            // "Feature point 5 of model 2 ...".
            indices[m][k] = SlotNode(frame.m_featurePoints[m][k], position[m], moved);
            if (moved)
                notes.push_back("Feature point " + std::to_string(k + 1) + " of model " +
                                std::to_string(m + 1) +
                                " lies on an edge or in a face; it is checked at its nearest vertex.");
        }
    std::printf("Check feature points: %d on model 1, %d on model 2\n", frame.FeaturePointCount(0),
                frame.FeaturePointCount(1));
    check.findings = CheckFeaturePointSlots(*copies[0], *copies[1], indices);
    bool blocked = false;
    std::vector<int> tally;  // 0-based slots of the findings, in order
    for (const std::string& n : notes) std::printf("  note: %s\n", n.c_str());
    for (const FeaturePointFinding& f : check.findings) {
        std::printf("  %s: %s\n", f.blocking ? "problem" : "note", f.text.c_str());
        // Plain notes neither block nor add to the suspects; blocking and suspect findings add
        // their 0-based slots once each, in the order they are first seen.
        if (!f.blocking && !f.suspect) continue;
        blocked = blocked || f.blocking;
        for (int s : f.slots)
            if (std::find(tally.begin(), tally.end(), s) == tally.end()) tally.push_back(s);
    }
    std::vector<std::string> failures;
    bool cancelled = false;
    // A blocking finding skips every base domain, so baseDomains stays empty and WouldComplete
    // fails on the finding alone.
    if (!blocked) {
        // The methods' own messages of a check are console lines, not boxes.
        SetUserNotifyHandler([](const std::string& text) { std::printf("%s\n", text.c_str()); });
        for (const std::string& name : methods) {
            FeaturePointCheck::BaseDomain b;
            b.method = name;
            std::unique_ptr<CrossParameterizationMethod> method =
                CreateMethod(name, copies[0].get(), copies[1].get(), nullptr, nullptr, nullptr);
            // An unknown method name is skipped without an entry in baseDomains, so it cannot make
            // the verdict fail.
            if (!method) continue;
            method->SetBaseDomainOnly(true);
            method->SetMapRefinement(false);
            method->SetProgressSink(&busy.Sink());
            int run[2][kFeatureSlotNum];
            // Each method receives its own copy of indices, so every method starts from the same
            // table whatever Run does with its array.
            std::copy(&indices[0][0], &indices[0][0] + 2 * kFeatureSlotNum, &run[0][0]);
            method->Run(run);
            const RunReport& report = method->LastReport();
            if (report.status == RunReport::Status::Cancelled) {
                cancelled = true;
                break;
            }
            b.closed = report.status == RunReport::Status::Completed;
            b.failure = b.closed ? "" : report.failure;
            // Report suspects are 1-based and converted to 0-based here; slots already in the
            // tally keep their earlier place.
            for (int s : report.suspects)
                if (std::find(tally.begin(), tally.end(), s - 1) == tally.end()) tally.push_back(s - 1);
            if (!b.closed && !report.suspectAdvice.empty()) failures.push_back(report.suspectAdvice);
            check.baseDomains.push_back(b);
            std::printf("Base domain of the %s method: %s%s\n", name.c_str(),
                        b.closed ? "closes" : "does not close: ", b.failure.c_str());
        }
        // The handler is set to message boxes after the loop, including when a cancel broke out of
        // it.
        Host& host = frame.GetHost();
        SetUserNotifyHandler([&host](const std::string& text) { host.ShowMessageBox(text); });
    }
    if (cancelled) {
        frame.ShowStatus("Check feature points was cancelled");
        // A cancelled check clears ready, so WouldComplete reports false for it.
        check.ready = false;
        return check;
    }
    // Only the first six slots are kept, with the findings' slots ahead of the methods', and they
    // are stored 1-based.
    if (tally.size() > 6) tally.resize(6);
    for (int s : tally) check.suspects.push_back(s + 1);

    // The verdict is fixed before the suspects are printed and marked.
    std::string verdict = check.WouldComplete() ? "a run would complete" : "a run would not complete";
    if (!check.suspects.empty()) {
        std::printf("Suspect feature points:");
        for (size_t i = 0; i < check.suspects.size(); ++i)
            std::printf("%s %d", i ? "," : "", check.suspects[i]);
        std::printf("\n");
        MarkSuspects(frame, check.suspects);
    }
    std::printf("Check feature points: %s\n", verdict.c_str());
    std::fflush(stdout);
    // The message box: the verdict, then the first problem in plain words.
    std::string text = "Check feature points: " + verdict + ".";
    // The first problem, else the first suspicion a completing run would not show as a failure.
    const FeaturePointFinding* first = nullptr;
    // A suspect is taken only while nothing has been chosen, and the first blocking finding
    // replaces it and ends the search. For findings [suspect A, blocking B] the box shows B.
    for (const FeaturePointFinding& f : check.findings)
        if (f.blocking || (f.suspect && !first)) {
            first = &f;
            if (f.blocking) break;
        }
    if (first) text += "\n" + first->text;
    // Only the first base-domain advice is added, after the finding.
    if (!failures.empty()) text += "\n" + failures.front();
    frame.ShowStatus("Check feature points: " + verdict);
    frame.GetHost().ShowMessageBox(text);
    return check;
}

void RegisterFeaturePointCheckCommands(CMainFrame& frame, CommandTable& table) {
    table.SetHandler(ID_CROSSPARAM_CHECK, [&frame](int) {
        // The menu command checks both named methods.
        CheckFeaturePoints(frame, {"original", "clustering"});
    });
}
