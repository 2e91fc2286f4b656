/*
 * Writes model 1, blended at a given t, as an OBJ file with the faces it had when loaded.
 * WriteBlendFile requires an as-loaded copy and a mapping, and requires that model 1 still has at
 * least the copy's node count. It then moves model 1 through BlendModel, copies its first
 * copy-count nodes into a fresh mesh and rebuilds the copy's faces on them. The mesh is written
 * with model 2's attributes. OnExportBlend asks for a path and passes the slider's t. Refusals and
 * write failures come back as plain text in why.
 */
#include "app/blend_export.h"

#include <algorithm>
#include <vector>

#include "app/blend.h"
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/map_export.h"
#include "app/main_frame.h"
#include "io/mesh_writers.h"
#include "mesh/mesh_patch.h"

namespace {

const FileDialogRequest kBlendExport{FileDialogKind::Save, ".obj", "OBJ files(*.obj)|*.obj||", "Blend Export"};

}  // namespace

bool WriteBlendFile(CMainFrame& frame, double t, const std::string& path, std::string& why) {
    KBody* first = frame.GetDocument().FirstBody();
    if (!first || !frame.m_pModel1Copy || !HasModel1Mapping(frame)) {
        why = "Run a method first: model 1 has no image on model 2 yet";
        return false;
    }
    const KMeshPatch& copy = *frame.m_pModel1Copy;
    // Without this check, the walk below would take more nodes than model 1's list holds.
    if (copy.GetNodeCount() > first->m_pPatch->GetNodeCount()) {
        why = "Model 1 has fewer nodes than when it was loaded";
        return false;
    }
    // Clamped so that a t outside 0..1 blends at an end; t = 1.3 writes the full image. Model 1
    // stays moved in the view as well.
    if (!BlendModel(frame, std::clamp(t, 0.0, 1.0))) {
        why = "Run a method first: model 1 has no image on model 2 yet";
        return false;
    }
    // Model 1's loaded nodes come first and in order (runs only append), with the loaded faces.
    KMeshPatch blend;
    ZolPosition pos = first->m_pPatch->m_nodeList.GetHeadPosition();
    // Takes exactly copy.GetNodeCount() nodes from the head of model 1, which the size check above
    // keeps within the list.
    for (int k = 0; k < copy.GetNodeCount(); ++k) {
        const auto* n = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        blend.AddNode(n->m_coord[0], n->m_coord[1], n->m_coord[2]);
    }
    std::vector<int> corners, counts;
    for (KMeshFace* f : Items<KMeshFace>(copy.m_faceList)) {
        // The copy's 1-based node number becomes a 0-based index into blend's nodes, added in the
        // same order.
        for (int c = 1; c <= f->m_nEdgeNum; ++c) corners.push_back(f->GetNode(c)->m_nIndex - 1);
        counts.push_back(f->m_nEdgeNum);
    }
    blend.BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
    // Model 2's texture coordinates and normals travel with the vertices, whatever t is.
    const VertexAttributes attributes = Model1Attributes(frame);
    if (!WriteOBJFile(path.c_str(), blend, &attributes)) {
        why = "cannot save";
        return false;
    }
    return true;
}

void OnExportBlend(CMainFrame& frame) {
    if (!frame.GetDocument().FirstBody()) return;
    Host& host = frame.GetHost();
    if (!HasModel1Mapping(frame)) {
        host.ShowMessageBox("Run a method first: model 1 has no image on model 2 yet");
        return;
    }
    std::string path;
    // A cancelled dialog returns silently, with no message.
    if (!host.AskFileName(kBlendExport, path)) return;
    ReportProgress("Writing the blend");
    WaitCursor wait(host);
    std::string why;
    // m_blendT holds the t of the last blend, so the file matches what the slider last showed.
    if (!WriteBlendFile(frame, frame.m_blendT, path, why)) {
        host.ShowMessageBox(why);
        return;
    }
    char t[16];
    std::snprintf(t, sizeof t, "%.2f", frame.m_blendT);
    frame.ShowStatus("Blend at t = " + std::string(t) + " written to " + path);
}

void RegisterBlendExportCommands(CMainFrame& frame, CommandTable& table) {
    table.SetHandler(ID_EXPORT_BLEND, [&frame](int) { OnExportBlend(frame); });
}
