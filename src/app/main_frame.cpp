#include "app/main_frame.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "io/mesh_writers.h"
#include "mesh/attributes.h"
#include "paths/mesh_refinement.h"

namespace {

const FileDialogRequest kObjImport{FileDialogKind::Open, ".OBJ", "OBJ files(*.obj)|*.obj||",
                                   "OBJ Files Import"};
const FileDialogRequest kFptImport{FileDialogKind::Open, ".fpt", "FPT files(*.fpt)|*.fpt||",
                                   "fpt Files Import"};
const FileDialogRequest kFptExport{FileDialogKind::Save, ".fpt", "FPT files(*.fpt)|*.fpt||",
                                   "Feature Points Export"};
const FileDialogRequest kObjExport{FileDialogKind::Save, ".obj", "OBJ files(*.obj)|*.obj||",
                                   "OBJ Files Export"};

// Dropped names longer than this are cut, as the platform's drop list does.
constexpr std::size_t kMaxDropPath = 260;

bool EndsWithNoCase(const std::string& s, const char* tail3) {
    if (s.size() < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - 3 + i])) != tail3[i]) return false;
    return true;
}

}  // namespace

// Each view keeps its model's table for good, so a view without a loaded model (the view of a
// replacing import's body included) still has one for its tools.
CMainFrame::CMainFrame(Host& host, CKelvarinoDoc& doc, CZolcoreView& view1, CZolcoreView& view2)
    : m_host(host), m_doc(doc), m_views{&view1, &view2} {
    view1.m_pFeaturePoints = &m_featurePoints[0];
    view2.m_pFeaturePoints = &m_featurePoints[1];
}

// The tables free their edge and face points themselves; the methods go before the copy of
// model 1 and before the document's meshes they refer to.
CMainFrame::~CMainFrame() {
    m_pClusteringMethod.reset();
    m_pDirectMethod.reset();
}

KMeshPatch* CMainFrame::ModelMesh(int model) const {
    if (model < 0 || model >= m_doc.GetBodyCount() || model > 1) return nullptr;
    return m_doc.m_entityList[model]->m_pPatch;
}

void CMainFrame::LoadModel(const std::string& path) {
    const int n = m_doc.GetBodyCount();
    if (n >= 2) return;
    CZolcoreView& view = View(n);
    if (n == 0) m_featurePointState = 0;

    // The body counts as a model even when the file turns out unreadable.
    KBody* body = m_doc.AppendBody(std::make_unique<KBody>(&view));
    body->m_pPatch->m_nModel = n + 1;
    if (!body->m_pPatch->InputOBJFile(path.c_str())) return;

    // The final result is written with model 1's connectivity as loaded, so keep an untouched copy.
    if (n == 0) {
        m_pModel1Copy = std::make_unique<KMeshPatch>();
        m_pModel1Copy->InputOBJFile(path.c_str());
    }

    view.AddDisplayObj(body);
    m_host.UpdateAllViews();
    m_host.PostCommandToView(n, ID_VIEW_ZOOM_ALL);
    m_host.PostCommandToView(n, ID_VIEW_FRONT);
}

void CMainFrame::LoadFeaturePoints(const std::string& path) {
    View(0).RemoveMouseTool();
    View(1).RemoveMouseTool();

    const int models = m_doc.GetBodyCount();
    if (models == 0) return;
    int target;
    if (m_featurePointState == 0) {
        target = 0;
        m_featurePointState = 1;
    } else if (m_featurePointState == 1) {
        // Model 2's points need model 2's mesh; keep the state so the file can be loaded later.
        if (models < 2) {
            std::printf("WARNING: model 2 is not loaded; its feature points are ignored\n");
            return;
        }
        target = 1;
        m_featurePointState = 2;
    } else {
        return;
    }

    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    {
        WaitCursor wait(m_host);
        FeaturePointTable& table = m_featurePoints[target];
        CZolcoreView& view = View(target);
        // The markers follow the table, which is emptied first.
        view.ClearFeatureMarkers();
        ReadFeaturePoints(file, *ModelMesh(target), table, [&](int k) {
            double x = 0, y = 0, z = 0;
            if (table[k].GetPosition(x, y, z)) {
                int slot = k;
                view.SetFeatureMarker(x, y, z, slot);
            }
            m_host.UpdateAllViews();
        });
        std::fclose(file);
        char text[64];
        std::snprintf(text, sizeof text, "feature pts: %d", kFeatureSlotNum);
        m_host.SetStatusPaneText(4, text);
    }
}

void CMainFrame::DeleteFeaturePoint(int slot, int model) {
    if (slot < 1 || slot > kFeatureSlotNum || (model != 0 && model != 1)) return;
    FeaturePoint& fp = m_featurePoints[model][slot - 1];
    if (fp.IsEmpty()) return;
    int marker = slot - 1;
    View(model).RemoveFeatureMarker(marker);
    if (fp.type == 0 && fp.node) {
        fp.node->m_bIncluded = 0;
        fp.node->m_nFeatureIndex = -1;
    }
    fp.Reset();
    m_host.UpdateAllViews();
    ActivateView(model);
}

void CMainFrame::DropFiles(const std::vector<std::string>& paths) {
    WaitCursor wait(m_host);
    for (const std::string& dropped : paths) {
        std::string path = dropped.substr(0, kMaxDropPath);
        while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        if (EndsWithNoCase(path, "obj"))
            LoadModel(path);
        else if (EndsWithNoCase(path, "fpt"))
            LoadFeaturePoints(path);
    }
}

void CMainFrame::ActivateView(int model) {
    if (model != 0 && model != 1) return;
    m_nActiveView = model;
    m_host.ActivatePane(model);
}

void CMainFrame::ForgetFeaturePoints() {
    for (int m = 0; m < 2; ++m) {
        ResetTable(m_featurePoints[m]);
        View(m).ClearFeatureMarkers();
    }
}

// The tools (a node tool's entities), the methods and the tables point into the old meshes, so
// they go before the bodies.
void CMainFrame::DiscardModels() {
    for (CZolcoreView* view : m_views) view->RemoveMouseTool();
    m_pClusteringMethod.reset();
    m_pDirectMethod.reset();
    ForgetFeaturePoints();
    for (auto& body : m_doc.m_entityList)
        for (CZolcoreView* view : m_views) view->DelDisplayObj(body.get());
    m_doc.m_entityList.clear();
    // The solid is shown by the view of model 1 alone.
    if (m_pSolidBodyOwned) View(0).DelDisplayObj(m_pSolidBodyOwned.get());
    m_doc.m_pSolidBody = nullptr;
    m_pSolidBodyOwned.reset();
    // The final result needs model 1 from an OBJ import; a copy of an earlier one would not match.
    m_pModel1Copy.reset();
}

void CMainFrame::OnImportOBJ() {
    std::string path;
    if (m_host.AskFileName(kObjImport, path)) LoadModel(path);
}

void CMainFrame::OnImportFeaturePoints() {
    std::string path;
    if (m_host.AskFileName(kFptImport, path)) LoadFeaturePoints(path);
}

void CMainFrame::OnExportFeaturePoints() {
    std::string path;
    if (!m_host.AskFileName(kFptExport, path)) return;
    if (!HasExtension(path, "fpt")) return;
    WaitCursor wait(m_host);
    if (!WriteFeaturePointFile(path.c_str(), m_featurePoints[0])) {
        m_host.ShowMessageBox("cannot save for model 1");
        return;
    }
    if (!WriteFeaturePointFile(SecondModelPath(path).c_str(), m_featurePoints[1]))
        m_host.ShowMessageBox("cannot save for model 2");
}

void CMainFrame::OnExportOBJ() {
    // Nothing to write without a model; the dialog would only mislead.
    KBody* first = m_doc.FirstBody();
    KBody* last = m_doc.LastBody();
    if (!first) return;
    std::string path;
    if (!m_host.AskFileName(kObjExport, path)) return;
    if (!HasExtension(path, "obj")) return;
    WaitCursor wait(m_host);
    if (!WriteOBJFile(path.c_str(), *first->m_pPatch)) {
        m_host.ShowMessageBox("cannot save model 1");
        return;
    }
    if (!WriteOBJFile(SecondModelPath(path).c_str(), *last->m_pPatch))
        m_host.ShowMessageBox("cannot save for model 2");
}

bool CMainFrame::ConvertFeaturePointsToVertices() {
    for (int m = 0; m < 2; ++m) {
        FeaturePointTable& table = m_featurePoints[m];
        // Elements each pending point needs intact until it is inserted.
        std::vector<std::pair<int, const void*>> needs;  // slot, edge or face
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            const FeaturePoint& fp = table[k];
            if (fp.type == 1 && fp.edgeNode && fp.edgeNode->m_pEdge) {
                const KMeshEdge* e = fp.edgeNode->m_pEdge;
                needs.push_back({k, e});
                needs.push_back({k, e->m_pLeftFace});
                needs.push_back({k, e->m_pRightFace});
            } else if (fp.type == 2 && fp.faceNode && fp.faceNode->m_pFace) {
                needs.push_back({k, fp.faceNode->m_pFace});
            }
        }
        for (size_t a = 0; a < needs.size(); ++a)
            for (size_t b = a + 1; b < needs.size(); ++b)
                if (needs[a].first != needs[b].first && needs[a].second &&
                    needs[a].second == needs[b].second) {
                    std::printf("ERROR: feature points %d and %d of model %d lie on the same edge or face\n",
                                needs[a].first + 1, needs[b].first + 1, m + 1);
                    return false;
                }
    }
    for (int m = 0; m < 2; ++m) {
        KMeshPatch* mesh = ModelMesh(m);
        if (!mesh) continue;
        for (int k = 0; k < kFeatureSlotNum; ++k) {
            FeaturePoint& fp = m_featurePoints[m][k];
            KMeshNode* node = nullptr;
            if (fp.type == 1 && fp.edgeNode && fp.edgeNode->m_pEdge)
                node = addEdgeNode(mesh, fp.edgeNode);
            else if (fp.type == 2 && fp.faceNode && fp.faceNode->m_pFace)
                node = addFaceNode(fp.faceNode, mesh);
            else
                continue;
            if (!node) {
                fp.Reset();
                continue;
            }
            fp.SetVertex(node);
            node->m_nFeatureIndex = k;
            node->m_bIncluded = 1;
        }
    }
    return true;
}

void CMainFrame::OnOriginal() { RunMethod("original"); }

void CMainFrame::OnClustering() { RunMethod("clustering"); }

void CMainFrame::RunMethod(const std::string& name) {
    const bool direct = name == "original";
    // The clustering command does not look at the feature point state: it converts edge and face
    // points itself.
    if (direct && m_featurePointState != 2) return;
    KBody* model1 = m_doc.FirstBody();
    KBody* model2 = m_doc.LastBody();
    // Both models come from the OBJ import: two bodies, each shown by its view.
    if (!model1 || model1 == model2) return;
    View(0).m_bShowBaseDomain = 1;
    View(1).m_bShowBaseDomain = 1;
    WaitCursor wait(m_host);
    if (!ConvertFeaturePointsToVertices()) return;

    int indices[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m) BuildFeatureNodeIndexArray(m_featurePoints[m], indices[m]);
    std::unique_ptr<CrossParameterizationMethod>& method = direct ? m_pDirectMethod : m_pClusteringMethod;
    if (!method) {
        KBody* bodies[2] = {model1, model2};
        method = CreateMethod(name, model1->m_pPatch, model2->m_pPatch, &View(0), &View(1), bodies);
        if (!method) return;
    }
    method->SetMapRefinement(m_bMapRefinement);
    method->Run(indices);
    m_host.UpdateAllViews();
}

CrossParameterizationMethod* CMainFrame::Method(const std::string& name) const {
    for (CrossParameterizationMethod* m : {m_pDirectMethod.get(), m_pClusteringMethod.get()})
        if (m && name == m->Name()) return m;
    return nullptr;
}

void CMainFrame::OnClear() {
    if (m_pClusteringMethod) m_pClusteringMethod->Clear();
    if (m_pDirectMethod) m_pDirectMethod->Clear();
    m_host.UpdateAllViews();
}

void CMainFrame::OnModelInfo() {
    KBody* first = m_doc.FirstBody();
    KBody* last = m_doc.LastBody();
    if (!first) return;
    const KMeshPatch& a = *first->m_pPatch;
    const KMeshPatch& b = *last->m_pPatch;
    char text[256];
    std::snprintf(text, sizeof text,
                  "\t model 1 \t model 2 \n node # \t %d \t %d \n edge # \t %d \t %d \n face # \t %d \t %d",
                  a.GetNodeCount(), b.GetNodeCount(), a.GetEdgeCount(), b.GetEdgeCount(), a.GetFaceCount(),
                  b.GetFaceCount());
    m_host.ShowMessageBox(text);
}

void CMainFrame::OnDisabledExport() { m_host.ShowMessageBox("This function is disabled"); }

void CMainFrame::RegisterCommands(CommandTable& table) {
    table.SetHandler(ID_IMPORT_OBJ, [this](int) { OnImportOBJ(); });
    table.SetHandler(ID_IMPORT_FEATURE_POINTS, [this](int) { OnImportFeaturePoints(); });
    table.SetHandler(ID_EXPORT_FEATURE_POINTS, [this](int) { OnExportFeaturePoints(); });
    table.SetHandler(ID_EXPORT_OBJ, [this](int) { OnExportOBJ(); });
    table.SetHandler(ID_CROSSPARAM_ORIGINAL, [this](int) { OnOriginal(); });
    table.SetHandler(ID_CROSSPARAM_CLUSTERING, [this](int) { OnClustering(); });
    table.SetHandler(ID_CROSSPARAM_CLEAR, [this](int) { OnClear(); });
    table.SetHandler(ID_HELP_MODEL_INFO, [this](int) { OnModelInfo(); });
    for (int id : {ID_EXPORT_MORPHING, ID_EXPORT_MODEL1, ID_EXPORT_MODEL2})
        table.SetHandler(id, [this](int) { OnDisabledExport(); });
}
