/*
 * Builds the map from each vertex of model 1 as loaded to a triangle of model 2 as loaded, with
 * barycentric weights there, and uses it three ways: writing it to a .map file, rebuilding a mesh
 * from a map, and carrying model 2's per-corner texture coordinates and normals over to model 1.
 * BuildModelMap is the common start: it needs BuildFinalResultMesh's result and a model 2 that
 * LoadedModel2 rebuilds from the first nodes of the last body and the faces the frame kept.
 * Model1Attributes follows it with TransferAttributes, and OnExportMap with WriteMapFile. Face
 * numbers in the entries are 1-based positions in model 2's face list.
 */
#include "app/map_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/blend.h"
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "kernel/geometry.h"
#include "mesh/corner_attributes.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

const FileDialogRequest kMapExport{FileDialogKind::Save, ".map", "Map files(*.map)|*.map||", "Map Export"};

// Model 2 as loaded, rebuilt from the loaded nodes (still the first ones, in place) and the
// faces the frame kept.
std::unique_ptr<KMeshPatch> LoadedModel2(const CMainFrame& frame) {
    // The last body must be a second body, since a single body is model 1, and without kept face
    // counts there is nothing to rebuild.
    const KBody* last = frame.GetDocument().LastBody();
    const CMainFrame::LoadedFaces& faces = frame.m_model2Faces;
    if (!last || last == frame.GetDocument().FirstBody() || faces.counts.empty()) return nullptr;
    // A last body with fewer nodes than were loaded cannot supply them all, so the rebuild gives
    // up.
    if (last->m_pPatch->GetNodeCount() < faces.nodes) return nullptr;
    auto mesh = std::make_unique<KMeshPatch>();
    int k = 0;
    // Only the first faces.nodes nodes are copied: with 500 loaded nodes and 620 after refinement,
    // nodes 1 to 500 are taken and the loop stops at the 501st.
    for (KMeshNode* n : Items<KMeshNode>(last->m_pPatch->m_nodeList)) {
        if (k++ == faces.nodes) break;
        // The images were taken from model 2's positions at the run (m_sourceCoord).
        mesh->AddNode(n->m_sourceCoord[0], n->m_sourceCoord[1], n->m_sourceCoord[2]);
    }
    // Corners are 0-based; one outside 0..nodes-1 would name a node that was not copied, so the
    // whole rebuild returns null.
    for (int c : faces.corners)
        if (c < 0 || c >= faces.nodes) return nullptr;
    mesh->BuildTopology(faces.corners.data(), faces.counts.data(), static_cast<int>(faces.counts.size()));
    return mesh;
}

// Weights of p in triangle abc, none below zero, summing to 1.
void Weights(const double a[3], const double b[3], const double c[3], const double p[3], double w[3]) {
    // Negative or non-finite weights are clamped to zero and the rest are rescaled to sum to 1, so
    // (1.2, -0.1, -0.1) becomes (1, 0, 0).
    BarycentricWeights(a, b, c, p, w[0], w[1], w[2]);
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(w[k]) || w[k] < 0.0) w[k] = 0.0;
        sum += w[k];
    }
    // When all three weights clamp to zero, the point is given wholly to the first corner.
    if (!(sum > 0.0)) {
        w[0] = 1.0;
        w[1] = w[2] = 0.0;
        return;
    }
    for (int k = 0; k < 3; ++k) w[k] /= sum;
}

}  // namespace

bool BuildModelMap(const CMainFrame& frame, std::vector<MapEntry>& entries, int& faces2, std::string& why) {
    entries.clear();
    // The final result holds model 1's nodes with their images in m_mappedCoord; null means no run
    // has produced one yet.
    std::unique_ptr<KMeshPatch> result = BuildFinalResultMesh(frame);
    if (!result) {
        why = "Run a method first: model 1 has no image on model 2 yet";
        return false;
    }
    std::unique_ptr<KMeshPatch> model2 = LoadedModel2(frame);
    if (!model2) {
        why = "The map needs model 2 imported from an OBJ file";
        return false;
    }
    faces2 = model2->GetFaceCount();
    std::vector<KMeshFace*> faces;
    faces.reserve(faces2);
    // Faces are collected in list order, so the locator's 1-based face number indexes faces[face -
    // 1].
    for (KMeshFace* f : Items<KMeshFace>(model2->m_faceList)) faces.push_back(f);
    SurfaceLocator locator(*model2);
    entries.reserve(result->GetNodeCount());
    for (KMeshNode* n : Items<KMeshNode>(result->m_nodeList)) {
        double point[3];
        int face = 0;
        // Any point that cannot be placed aborts the whole map, and entries are emptied so a
        // caller never sees a partial one.
        if (!locator.NearestFace(n->m_mappedCoord, point, face) || face < 1 || face > faces2) {
            why = "An image of model 1 could not be placed on model 2";
            entries.clear();
            return false;
        }
        const KMeshFace* f = faces[face - 1];
        if (f->m_nEdgeNum != 3) {
            why = "The map needs model 2 made of triangles; face " + std::to_string(face) + " is not one";
            entries.clear();
            return false;
        }
        MapEntry e;
        e.face = face;
        // The weights are taken at the nearest point on the face rather than at the image itself,
        // against the corners' loaded coordinates; GetNode counts from 1.
        Weights(f->GetNode(1)->m_coord, f->GetNode(2)->m_coord, f->GetNode(3)->m_coord, point, e.b);
        entries.push_back(e);
    }
    return true;
}

std::unique_ptr<KMeshPatch> MeshFromMap(const KMeshPatch& model1, const KMeshPatch& model2,
                                        const std::vector<MapEntry>& entries, int faces2, std::string& why) {
    // Entries pair with model 1's nodes by position, so the counts must match exactly; faces2
    // rejects a map that was made for a different model 2.
    if (static_cast<int>(entries.size()) != model1.GetNodeCount()) {
        why = "the map has " + std::to_string(entries.size()) + " vertices, model 1 has " +
              std::to_string(model1.GetNodeCount());
        return nullptr;
    }
    if (faces2 != model2.GetFaceCount()) {
        why = "the map is for a model 2 of " + std::to_string(faces2) + " faces, this one has " +
              std::to_string(model2.GetFaceCount());
        return nullptr;
    }
    std::vector<const KMeshFace*> faces;
    for (KMeshFace* f : Items<KMeshFace>(model2.m_faceList)) faces.push_back(f);
    auto result = std::make_unique<KMeshPatch>();
    ZolPosition pos = model1.m_nodeList.GetHeadPosition();
    // pos walks model 1's node list in step with the entries, so the i-th entry places the i-th
    // node.
    for (const MapEntry& e : entries) {
        const auto* source = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        const KMeshFace* f = faces[e.face - 1];
        if (f->m_nEdgeNum != 3) {
            why = "face " + std::to_string(e.face) + " of model 2 is not a triangle";
            return nullptr;
        }
        // The node goes to the weighted sum of the triangle's corners: weights (0.5, 0.5, 0) put
        // it at the midpoint of the first edge. Its mapped coordinate is the same point, and its
        // source coordinate keeps model 1's position.
        double p[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) p[c] += e.b[k] * f->GetNode(k + 1)->m_coord[c];
        KMeshNode* r = result->AddNode(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            r->m_mappedCoord[c] = p[c];
            r->m_sourceCoord[c] = source->m_coord[c];
        }
    }
    std::vector<int> corners, counts;
    // m_nIndex - 1 addresses the result's nodes because they were added above in model 1's node
    // order.
    for (KMeshFace* f : Items<KMeshFace>(model1.m_faceList)) {
        for (int c = 1; c <= f->m_nEdgeNum; ++c) corners.push_back(f->GetNode(c)->m_nIndex - 1);
        counts.push_back(f->m_nEdgeNum);
    }
    result->BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
    return result;
}

bool TransferAttributes(const KCornerAttributes& attributes, const std::vector<int>& cornerCounts,
                        const std::vector<MapEntry>& entries, VertexAttributes& out, std::string& why) {
    // out is reset first, so every failure returns empty attributes.
    out = VertexAttributes();
    std::vector<size_t> first;
    first.reserve(cornerCounts.size());
    size_t corners = 0;
    // first[i] is the offset of face i's first corner in the flat per-corner index arrays: counts
    // (3, 4, 3) give offsets (0, 3, 7) and 10 corners. A negative count adds nothing.
    for (int c : cornerCounts) {
        first.push_back(corners);
        corners += static_cast<size_t>(std::max(c, 0));
    }
    // Each index array must have exactly one entry per corner, or the offsets would point at the
    // wrong face's values.
    if ((attributes.HasTexCoords() && attributes.texIndex.size() != corners) ||
        (attributes.HasNormals() && attributes.normalIndex.size() != corners)) {
        why = "the texture coordinates and normals do not fit the faces of model 2";
        return false;
    }
    if (attributes.HasTexCoords()) out.texCoords.reserve(2 * entries.size());
    if (attributes.HasNormals()) out.normals.reserve(3 * entries.size());
    for (const MapEntry& e : entries) {
        // Only triangles are accepted, because an entry carries exactly three weights.
        if (e.face < 1 || e.face > static_cast<int>(cornerCounts.size()) || cornerCounts[e.face - 1] != 3) {
            why = "face " + std::to_string(e.face) + " of model 2 is not a triangle of the model";
            out = VertexAttributes();
            return false;
        }
        const size_t corner = first[e.face - 1];
        if (attributes.HasTexCoords()) {
            double uv[2];
            // Values are appended in entry order, which is model 1's node order: 2 per vertex for
            // texture coordinates and 3 for normals.
            attributes.TexCoordAt(corner, e.b, uv);
            out.texCoords.insert(out.texCoords.end(), uv, uv + 2);
        }
        if (attributes.HasNormals()) {
            double n[3];
            attributes.NormalAt(corner, e.b, n);
            out.normals.insert(out.normals.end(), n, n + 3);
        }
    }
    return true;
}

VertexAttributes Model1Attributes(const CMainFrame& frame) {
    VertexAttributes out;
    const KCornerAttributes* attributes = frame.m_model2Faces.attributes.get();
    // Returns empty without a warning when the switch is off or there is nothing to carry.
    if (!frame.m_bTransferAttributes || !attributes || attributes->IsEmpty()) return out;
    std::vector<MapEntry> entries;
    int faces2 = 0;
    std::string why;
    // A failure in either step prints one console line and returns empty attributes rather than a
    // partial set.
    if (!BuildModelMap(frame, entries, faces2, why) ||
        !TransferAttributes(*attributes, frame.m_model2Faces.counts, entries, out, why)) {
        std::printf("WARNING: model 2's texture coordinates and normals are not carried over: %s\n", why.c_str());
        return VertexAttributes();
    }
    return out;
}

void OnExportMap(CMainFrame& frame) {
    if (!frame.GetDocument().FirstBody()) return;
    Host& host = frame.GetHost();
    std::vector<MapEntry> entries;
    int faces2 = 0;
    std::string why;
    // The map is built before the file dialog, so a refusal is shown before any name is asked for.
    if (!BuildModelMap(frame, entries, faces2, why)) {
        host.ShowMessageBox(why);
        return;
    }
    std::string path;
    if (!host.AskFileName(kMapExport, path)) return;
    ReportProgress("Writing the map");
    WaitCursor wait(host);
    if (!WriteMapFile(path, faces2, entries)) host.ShowMessageBox("cannot save");
}

void RegisterMapCommands(CMainFrame& frame, CommandTable& table) {
    // The handler holds the frame by reference, so the frame must outlive the table's use of it.
    table.SetHandler(ID_EXPORT_MAP, [&frame](int) { OnExportMap(frame); });
}
