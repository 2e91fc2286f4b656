#include "app/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/map_export.h"
#include "app/main_frame.h"
#include "app/similarity_fit.h"
#include "io/mesh_writers.h"
#include "io/safe_write.h"
#include "mesh/mesh_patch.h"

namespace {

const FileDialogRequest kFinalResultExport{FileDialogKind::Save, ".obj", "OBJ files(*.obj)|*.obj||",
                                           "OBJ Files Export"};

const char* const kNoCopy = "The final result needs model 1 imported from an OBJ file";
const char* const kNoMapping = "Model 1 has not been mapped onto model 2 yet";
const char* const kCopyMismatch = "Model 1 has fewer nodes than when it was loaded";

// Why the final result cannot be made, or null when it can.
const char* RefusalReason(const CMainFrame& frame) {
    const KBody* first = frame.GetDocument().FirstBody();
    if (!frame.m_pModel1Copy) return kNoCopy;
    if (!HasModel1Mapping(frame)) return kNoMapping;
    // Runs only append nodes, so the loaded nodes are the first ones of model 1.
    if (frame.m_pModel1Copy->GetNodeCount() > first->m_pPatch->GetNodeCount()) return kCopyMismatch;
    return nullptr;
}

double Rounded(double x) { return static_cast<double>(static_cast<float>(x)); }

}  // namespace

double FinalResultFileValue(double x, double largestMagnitude) {
    char text[64];
    // The format without its "v " and with one number.
    std::snprintf(text, sizeof text, largestMagnitude < 0.01 ? "%.9g" : "%.6f", Rounded(x));
    return std::strtod(text, nullptr);
}

bool HasModel1Mapping(const CMainFrame& frame) {
    if (!frame.GetDocument().FirstBody()) return false;
    return (frame.m_pDirectMethod && frame.m_pDirectMethod->HasMapping()) ||
           (frame.m_pClusteringMethod && frame.m_pClusteringMethod->HasMapping());
}

bool FeaturePointAlignment(const CMainFrame& frame, Similarity& alignment) {
    const KMeshPatch* model1 = frame.ModelMesh(0);
    if (!model1 || !frame.ModelMesh(1)) return false;
    std::vector<Point3> onModel2, onModel1;
    for (KMeshNode* n : Items<KMeshNode>(model1->m_nodeList)) {
        const int k = n->m_nFeatureIndex;
        if (k < 0 || k >= kFeatureSlotNum) continue;
        Point3 p;
        if (!frame.m_featurePoints[1][k].GetPosition(p[0], p[1], p[2])) continue;
        onModel2.push_back(p);
        onModel1.push_back({n->m_sourceCoord[0], n->m_sourceCoord[1], n->m_sourceCoord[2]});
    }
    return FitSimilarity(onModel2, onModel1, alignment);
}

void PrintAlignmentFigures(const CMainFrame& frame) {
    Similarity a;
    if (!FeaturePointAlignment(frame, a)) {
        std::printf("Align by feature points: fewer than three pairs, the morph keeps the models' frames\n");
        return;
    }
    const KMeshPatch* model1 = frame.ModelMesh(0);
    double before = 0, after = 0;
    int pairs = 0;
    for (KMeshNode* n : Items<KMeshNode>(model1->m_nodeList)) {
        const int k = n->m_nFeatureIndex;
        Point3 p;
        if (k < 0 || k >= kFeatureSlotNum || !frame.m_featurePoints[1][k].GetPosition(p[0], p[1], p[2])) continue;
        const Point3 q = a.Apply(p);
        for (int c = 0; c < 3; ++c) {
            before += (p[c] - n->m_sourceCoord[c]) * (p[c] - n->m_sourceCoord[c]);
            after += (q[c] - n->m_sourceCoord[c]) * (q[c] - n->m_sourceCoord[c]);
        }
        ++pairs;
    }
    // The identity is a similarity too, so the fit never leaves the pairs further apart.
    std::printf("Align by feature points: turn %.1f degrees, scale %.4f; feature point distance (rms) %g "
                "before, %g after\n",
                2.0 * std::acos(std::fmin(1.0, std::fabs(a.q[0]))) * 57.29577951308232, a.scale,
                std::sqrt(before / pairs), std::sqrt(after / pairs));
}

namespace {

// Node positions of the aligned morph at t: the images brought into model 1's frame, and the
// rigid part of the remaining motion (model 1 onto those images) applied by its fraction t, so
// a turn or a change of size is rotated and scaled along, not cut short through the middle.
bool AlignedBlend(const CMainFrame& frame, const KMeshPatch& mesh, double t, std::vector<Point3>& out) {
    Similarity alignment;
    if (!FeaturePointAlignment(frame, alignment)) return false;
    std::vector<Point3> source, images;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        source.push_back({n->m_sourceCoord[0], n->m_sourceCoord[1], n->m_sourceCoord[2]});
        images.push_back(alignment.Apply({n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]}));
    }
    Similarity rigid;
    FitSimilarity(source, images, rigid);  // the identity when it cannot be fitted
    const Similarity partial = rigid.Partial(t);
    out.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const Point3 whole = rigid.Apply(source[i]);
        const Point3 part = partial.Apply(source[i]);
        for (int c = 0; c < 3; ++c) out[i][c] = part[c] + t * (images[i][c] - whole[c]);
    }
    return true;
}

}  // namespace

bool BlendModel(CMainFrame& frame, double t) {
    KBody* first = frame.GetDocument().FirstBody();
    if (!first || !HasModel1Mapping(frame)) return false;
    frame.m_blendT = t;
    KMeshPatch* mesh = first->m_pPatch;
    CZolcoreView& view = frame.View(0);
    std::vector<Point3> aligned;
    // Fewer than three feature point pairs cannot fix a frame: the models' own frames are kept.
    const bool align = frame.m_bAlignMorph && t >= 0.01 && AlignedBlend(frame, *mesh, t, aligned);
    std::size_t i = 0;
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) {
        const double* S = n->m_sourceCoord;
        const double* M = n->m_mappedCoord;
        for (int c = 0; c < 3; ++c)
            n->m_coord[c] = align ? aligned[i][c] : t < 0.01 ? S[c] : (1.0 - t) * S[c] + t * M[c];
        ++i;
        if (n->m_nFeatureIndex != -1) {
            int slot = n->m_nFeatureIndex;
            view.SetFeatureMarker(n->m_coord[0], n->m_coord[1], n->m_coord[2], slot);
        }
    }
    for (KMeshFace* f : Items<KMeshFace>(mesh->m_faceList)) {
        f->ComputePlane();
        f->ComputeCenter();
    }
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList)) n->ComputeNormal();
    view.InvalidateDisplayLists();
    view.Refresh();
    return true;
}

void OnExportFinalResult(CMainFrame& frame) {
    KBody* first = frame.GetDocument().FirstBody();
    if (!first) {
        frame.ShowStatus("Final Result: no model is loaded; import two models and run a method first");
        return;
    }
    Host& host = frame.GetHost();
    if (const char* reason = RefusalReason(frame)) {
        host.ShowMessageBox(reason);
        return;
    }
    std::string path;
    if (!host.AskFileName(kFinalResultExport, path)) return;
    ReportProgress("Writing the final result");
    if (!HasExtension(path, "obj")) return;
    WaitCursor wait(host);
    // Before the blend below moves model 1: the attributes come from the images.
    const VertexAttributes attributes = Model1Attributes(frame);
    // Written beside the target and renamed over it when complete: a failure keeps the old file.
    SafeFileWriter writer(path);
    std::FILE* file = writer.Open();
    if (!file) {
        host.ShowMessageBox("cannot save");
        return;
    }
    // The file holds the images in model 2's frame, aligned morph or not; the view follows only
    // when it shows that unaligned morph.
    if (!frame.m_bAlignMorph) BlendModel(frame, 1.0);

    // The loaded nodes, in step with the copy; nodes the method added come after them.
    const KMeshPatch& copy = *frame.m_pModel1Copy;
    bool ok = true;
    double largest = 0.0;
    ZolPosition pos = first->m_pPatch->m_nodeList.GetHeadPosition();
    for (ZolPosition c = copy.m_nodeList.GetHeadPosition(); c && pos; c = c->next) {
        const auto* n = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        for (double v : n->m_mappedCoord) largest = std::max(largest, std::fabs(v));
    }
    const char* format = VertexLineFormat(largest);
    pos = first->m_pPatch->m_nodeList.GetHeadPosition();
    int k = 1;
    for (ZolPosition c = copy.m_nodeList.GetHeadPosition(); c && pos; c = c->next, ++k) {
        auto* n = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        n->m_nIndex = k;
        const double* M = n->m_mappedCoord;
        ok = std::fprintf(file, format, Rounded(M[0]), Rounded(M[1]), Rounded(M[2])) > 0 && ok;
    }
    // One attribute entry per written vertex, or none at all.
    const bool withAttributes = !attributes.IsEmpty() &&
                                (attributes.texCoords.empty() || attributes.texCoords.size() == 2 * size_t(k - 1)) &&
                                (attributes.normals.empty() || attributes.normals.size() == 3 * size_t(k - 1));
    if (withAttributes) WriteVertexAttributeLines(file, attributes, k - 1);
    for (KMeshFace* f : Items<KMeshFace>(copy.m_faceList)) {
        std::fputs("f ", file);
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            const KMeshNode* n = f->GetNode(c);
            WriteFaceCorner(file, n ? n->m_nIndex : 0, withAttributes ? &attributes : nullptr);
        }
        ok = std::fputs("\n", file) >= 0 && ok;
    }
    if (!ok || !writer.Commit()) {
        host.ShowMessageBox("cannot save");
        return;
    }
    frame.ShowStatus("Final result written to " + path);
}

std::unique_ptr<KMeshPatch> BuildFinalResultMesh(const CMainFrame& frame) {
    if (!frame.GetDocument().FirstBody() || RefusalReason(frame)) return nullptr;
    const KMeshPatch& copy = *frame.m_pModel1Copy;
    auto result = std::make_unique<KMeshPatch>();
    ZolPosition pos = frame.GetDocument().FirstBody()->m_pPatch->m_nodeList.GetHeadPosition();
    for (KMeshNode* c : Items<KMeshNode>(copy.m_nodeList)) {
        const auto* n = static_cast<KMeshNode*>(ZolObList::GetNext(pos));
        KMeshNode* r = result->AddNode(n->m_mappedCoord[0], n->m_mappedCoord[1], n->m_mappedCoord[2]);
        for (int i = 0; i < 3; ++i) {
            r->m_mappedCoord[i] = n->m_mappedCoord[i];
            r->m_sourceCoord[i] = c->m_coord[i];
        }
    }
    // The copy's node numbers are its list positions, as its reader gave them.
    std::vector<int> corners, counts;
    const int index = copy.GetNodeCount();
    for (KMeshFace* f : Items<KMeshFace>(copy.m_faceList)) {
        int used = 0;
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            const KMeshNode* n = f->GetNode(c);
            if (!n || n->m_nIndex < 1 || n->m_nIndex > index) break;
            corners.push_back(n->m_nIndex - 1);
            ++used;
        }
        if (used == f->m_nEdgeNum) {
            counts.push_back(used);
        } else {
            corners.resize(corners.size() - used);
        }
    }
    result->BuildTopology(corners.data(), counts.data(), static_cast<int>(counts.size()));
    return result;
}

void RegisterBlendCommands(CMainFrame& frame, CommandTable& table) {
    table.SetHandler(ID_EXPORT_FINAL_RESULT, [&frame](int) { OnExportFinalResult(frame); });
}
