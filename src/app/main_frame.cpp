/*
 * Ties the document's two bodies, their two views and the two feature point tables to the
 * commands: OBJ and .fpt import and export, the two cross-parameterization runs, Clear, model
 * info, and undo and redo of feature point edits. Imports fill slots in order, so the first body
 * is model 1 and the second model 2. m_featurePointState (0, 1, 2) says which tables .fpt files
 * have filled. Each feature point edit snapshots the table before and records the difference after
 * into m_history. Steps that change the meshes (a new model, a run, Clear, discarding models) drop
 * that history. Long steps run inside a BusyScope, which brackets the host's progress display.
 */
#include "app/main_frame.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "app/blend.h"
#include "app/distortion_view.h"
#include "io/mesh_writers.h"
#include "io/text_scanner.h"
#include "mesh/attributes.h"
#include "mesh/mesh_validity.h"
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

// Keeps what follows the last slash or backslash: "a/b\\c.obj" gives "c.obj". A path with neither
// comes back whole.
std::string FileName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Any value other than 0 names model 2.
std::string ModelName(int model) { return model == 0 ? "model 1" : "model 2"; }

// Only s is lowered, so tail3 must be given in lower case: "X.OBJ" matches "obj".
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
    // The views write picks straight into these member tables, so the pointers stay valid for the
    // frame's lifetime.
    view1.m_pFeaturePoints = &m_featurePoints[0];
    view2.m_pFeaturePoints = &m_featurePoints[1];
    for (int m = 0; m < 2; ++m) {
        // The model index is captured by value, so a pick in view m is recorded against table m.
        m_views[m]->m_onFeaturePointPlaced = [this, m](int slot) { OnFeaturePointPlaced(m, slot); };
        m_views[m]->m_onLeaveTool = [this] { LeaveTools(); };
    }
}

// The tables free their edge and face points themselves; the methods go before the copy of
// model 1 and before the document's meshes they refer to.
CMainFrame::~CMainFrame() {
    m_pClusteringMethod.reset();
    m_pDirectMethod.reset();
}

KMeshPatch* CMainFrame::ModelMesh(int model) const {
    // Gives null both for an empty slot and for any index above 1, whatever the document holds.
    if (model < 0 || model >= m_doc.GetBodyCount() || model > 1) return nullptr;
    return m_doc.m_entityList[model]->m_pPatch;
}

void CMainFrame::LoadModel(const std::string& path) {
    const int n = m_doc.GetBodyCount();
    // There are only two slots; a third import is refused without touching the document or the
    // history.
    if (n >= 2) {
        ShowStatus("Both models are loaded; " + FileName(path) + " was not imported");
        return;
    }
    CZolcoreView& view = View(n);
    // A first model restarts the .fpt sequence, so the next feature point file fills model 1's
    // table.
    if (n == 0) m_featurePointState = 0;
    // The edits name nodes of the meshes as they were; a new model starts a new history.
    const bool dropped = m_history.Clear();

    // The body counts as a model even when the file turns out unreadable.
    KBody* body = m_doc.AppendBody(std::make_unique<KBody>(&view));
    // m_nModel is 1-based, while n is the 0-based slot.
    body->m_pPatch->m_nModel = n + 1;
    ReportProgress(n == 0 ? "Reading model 1" : "Reading model 2");
    // On failure the body stays appended, so the next import goes to the following slot.
    if (!body->m_pPatch->InputOBJFile(path.c_str())) {
        ShowStatus("Cannot read " + FileName(path) + " as " + ModelName(n));
        UpdateModelStatus();
        return;
    }
    // What the methods cannot work on is refused here, before it can break a run; the slot stays
    // taken with an empty mesh, as after a file that cannot be read.
    ReportProgress(n == 0 ? "Checking model 1" : "Checking model 2");
    // An empty description means the mesh passed every check.
    const std::string fault = DescribeModelFault(CheckMeshValidity(*body->m_pPatch));
    if (!fault.empty()) {
        body->m_pPatch->ClearAll();
        char text[512];
        // snprintf cuts a long path so the text fits the 512-byte buffer.
        std::snprintf(text, sizeof text, "Model %d (%s) cannot be used: %s.", n + 1, path.c_str(), fault.c_str());
        std::printf("ERROR: %s\n", text);
        m_host.ShowMessageBox(text);
        UpdateModelStatus();
        return;
    }
    // Only a model that passed the checks gets a name in the window title.
    m_modelFiles[n] = FileName(path);

    // The final result is written with model 1's connectivity as loaded, so keep an untouched copy.
    if (n == 0) {
        ReportProgress("Keeping a copy of model 1");
        m_pModel1Copy = std::make_unique<KMeshPatch>();
        // A second read of the file gives a mesh apart from the body's, so later refinements of
        // the body leave this copy as loaded.
        m_pModel1Copy->InputOBJFile(path.c_str());
        // Only model 2's attributes are ever used.
        m_pModel1Copy->m_pCornerAttributes.reset();
        body->m_pPatch->m_pCornerAttributes.reset();
    } else {
        KMeshPatch& mesh = *body->m_pPatch;
        // Model 2's faces are flattened: face i has counts[i] corners, taken in order from
        // corners. Node indices become 0-based, and a missing node is stored as -1. A quad then a
        // triangle give counts {4,3} and seven corner entries.
        m_model2Faces = LoadedFaces();
        // The runs refine model 2; the attributes belong to its faces as loaded.
        m_model2Faces.attributes = std::move(mesh.m_pCornerAttributes);
        m_model2Faces.nodes = mesh.GetNodeCount();
        for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
            for (int c = 1; c <= f->m_nEdgeNum; ++c) {
                const KMeshNode* node = f->GetNode(c);
                m_model2Faces.corners.push_back(node ? node->m_nIndex - 1 : -1);
            }
            m_model2Faces.counts.push_back(f->m_nEdgeNum);
        }
    }

    view.AddDisplayObj(body);
    ShowStatus(FileName(path) + " loaded as " + ModelName(n) +
               (dropped ? "; undo history cleared" : ""));
    UpdateModelStatus();
    m_host.UpdateAllViews();
    // These run after the current command ends, so the view fits and turns to the new model once
    // it is displayed.
    m_host.PostCommandToView(n, ID_VIEW_ZOOM_ALL);
    m_host.PostCommandToView(n, ID_VIEW_FRONT);
}

void CMainFrame::LoadFeaturePoints(const std::string& path) {
    // Any mouse tool is removed from both views before the tables change.
    View(0).RemoveMouseTool();
    View(1).RemoveMouseTool();

    const int models = m_doc.GetBodyCount();
    if (models == 0) {
        ShowStatus("Import a model before its feature points");
        return;
    }
    const int stateBefore = m_featurePointState;
    int target;
    // State 0 fills model 1's table, state 1 fills model 2's, and state 2 refuses any further
    // file. The state only moves forward here, so the second accepted file always goes to model 2.
    if (m_featurePointState == 0) {
        target = 0;
        m_featurePointState = 1;
    } else if (m_featurePointState == 1) {
        // Model 2's points need model 2's mesh; keep the state so the file can be loaded later.
        if (models < 2) {
            std::printf("WARNING: model 2 is not loaded; its feature points are ignored\n");
            ShowStatus("Model 2 is not loaded; its feature points were not imported");
            return;
        }
        target = 1;
        m_featurePointState = 2;
    } else {
        ShowStatus("Both feature point tables are loaded; " + FileName(path) + " was ignored");
        return;
    }

    // A FIFO would block the open and a device never end: only regular files are read.
    if (!IsReadableInputFile(path.c_str())) return;
    // The snapshot is taken before reading, so RecordEdit can tell which slots this file changed.
    const std::vector<FeaturePointValue> before = Snapshot(target);
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        ShowStatus("Cannot open " + FileName(path));
        return;
    }
    {
        WaitCursor wait(m_host);
        FeaturePointTable& table = m_featurePoints[target];
        CZolcoreView& view = View(target);
        // The markers follow the table, which is emptied first.
        view.ClearFeatureMarkers();
        // Called per slot read, with k 0-based. A slot whose position is known gets a marker at
        // the same index, and each call asks for a repaint.
        ReadFeaturePoints(file, *ModelMesh(target), table, [&](int k) {
            double x = 0, y = 0, z = 0;
            if (table[k].GetPosition(x, y, z)) {
                int slot = k;
                view.SetFeatureMarker(x, y, z, slot);
            }
            m_host.UpdateAllViews();
        });
        std::fclose(file);
    }
    // The state before the file is passed, so an undo also moves the state back to the table the
    // file filled.
    RecordEdit("feature point file " + FileName(path) + " on " + ModelName(target), target, before,
               stateBefore);
    ShowStatus(std::to_string(FeaturePointCount(target)) + " feature points of " + ModelName(target) +
               " loaded from " + FileName(path));
    UpdateModelStatus();
}

void CMainFrame::DeleteFeaturePoint(int slot, int model) {
    // slot is 1-based here (1 to kFeatureSlotNum); the table index below is slot - 1.
    if (slot < 1 || slot > kFeatureSlotNum || (model != 0 && model != 1)) return;
    FeaturePoint& fp = m_featurePoints[model][slot - 1];
    if (fp.IsEmpty()) {
        ShowStatus("Feature point " + std::to_string(slot) + " of " + ModelName(model) + " is not set");
        return;
    }
    const std::vector<FeaturePointValue> before = Snapshot(model);
    int marker = slot - 1;
    View(model).RemoveFeatureMarker(marker);
    // A type 0 point sits on an existing node, so that node's feature marks are cleared as well.
    if (fp.type == 0 && fp.node) {
        fp.node->m_bIncluded = 0;
        fp.node->m_nFeatureIndex = -1;
    }
    fp.Reset();
    RecordEdit("delete of feature point " + std::to_string(slot) + " on " + ModelName(model), model, before,
               m_featurePointState);
    ShowStatus("Feature point " + std::to_string(slot) + " of " + ModelName(model) + " deleted");
    UpdateModelStatus();
    m_host.UpdateAllViews();
    ActivateView(model);
}

void CMainFrame::DropFiles(const std::vector<std::string>& paths) {
    if (IsBusy()) {
        ShowStatus("Busy: drop the files again when the running command has ended");
        return;
    }
    WaitCursor wait(m_host);
    // Big models take seconds to read: the window stays live meanwhile, as for File > Import.
    BusyScope busy(*this, "Import", false);
    for (const std::string& dropped : paths) {
        // Each name is cut to kMaxDropPath characters and loses trailing whitespace before its
        // extension is tested. Names ending in neither obj nor fpt are skipped without a message.
        std::string path = dropped.substr(0, kMaxDropPath);
        while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        if (EndsWithNoCase(path, "obj"))
            LoadModel(path);
        else if (EndsWithNoCase(path, "fpt"))
            LoadFeaturePoints(path);
    }
}

void CMainFrame::ActivateView(int model) {
    // Other values are ignored, so m_nActiveView stays 0 or 1.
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
    // The history goes first because its edits name nodes of the meshes about to be freed.
    DropEditHistory("the model import");
    for (CZolcoreView* view : m_views) view->RemoveMouseTool();
    m_pClusteringMethod.reset();
    m_pDirectMethod.reset();
    HideMapDistortion(*this);
    m_diagnosis = RunDiagnosis();
    ForgetFeaturePoints();
    // Every body is removed from both views before the list that owns them is cleared, so no view
    // keeps a pointer to a freed body.
    for (auto& body : m_doc.m_entityList)
        for (CZolcoreView* view : m_views) view->DelDisplayObj(body.get());
    m_doc.m_entityList.clear();
    // The solid is shown by the view of model 1 alone.
    if (m_pSolidBodyOwned) View(0).DelDisplayObj(m_pSolidBodyOwned.get());
    m_doc.m_pSolidBody = nullptr;
    m_pSolidBodyOwned.reset();
    // The final result needs model 1 from an OBJ import; a copy of an earlier one would not match.
    m_pModel1Copy.reset();
    m_model2Faces = LoadedFaces();
    m_modelFiles[0].clear();
    m_modelFiles[1].clear();
    UpdateModelStatus();
}

void CMainFrame::OnImportOBJ() {
    std::string path;
    // A cancelled dialog does nothing.
    if (m_host.AskFileName(kObjImport, path)) LoadModel(path);
}

void CMainFrame::OnImportFeaturePoints() {
    std::string path;
    if (m_host.AskFileName(kFptImport, path)) LoadFeaturePoints(path);
}

void CMainFrame::OnExportFeaturePoints() {
    std::string path;
    if (!m_host.AskFileName(kFptExport, path)) return;
    // A name with another extension is ignored without a message.
    if (!HasExtension(path, "fpt")) return;
    WaitCursor wait(m_host);
    if (!WriteFeaturePointFile(path.c_str(), m_featurePoints[0])) {
        m_host.ShowMessageBox("cannot save for model 1");
        return;
    }
    // Model 2's table goes to the name SecondModelPath derives from path. If model 1's write
    // fails, model 2's is not tried.
    if (!WriteFeaturePointFile(SecondModelPath(path).c_str(), m_featurePoints[1])) {
        m_host.ShowMessageBox("cannot save for model 2");
        return;
    }
    ShowStatus("Feature points written to " + path + " and " + SecondModelPath(path));
}

void CMainFrame::OnExportOBJ() {
    // Nothing to write without a model; the dialog would only mislead.
    KBody* first = m_doc.FirstBody();
    // When FirstBody and LastBody give the same body, both files are written from that one mesh.
    KBody* last = m_doc.LastBody();
    if (!first) return;
    std::string path;
    if (!m_host.AskFileName(kObjExport, path)) return;
    if (!HasExtension(path, "obj")) return;
    WaitCursor wait(m_host);
    ReportProgress("Writing model 1");
    if (!WriteOBJFile(path.c_str(), *first->m_pPatch)) {
        m_host.ShowMessageBox("cannot save model 1");
        return;
    }
    ReportProgress("Writing model 2");
    if (!WriteOBJFile(SecondModelPath(path).c_str(), *last->m_pPatch)) {
        m_host.ShowMessageBox("cannot save for model 2");
        return;
    }
    ShowStatus("Models written to " + path + " and " + SecondModelPath(path));
}

// Works in two passes over both models: first the check of every pending edge or face point, then
// the inserts, so a refusal leaves every mesh as it was. An edge point needs its edge and the two
// faces beside it; a face point needs its face. Two different slots needing the same element
// refuse the run, because inserting the first would change the element the second lies on.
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
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "The run was refused: feature points %d and %d of model %d lie on the same edge "
                                  "or face.",
                                  needs[a].first + 1, needs[b].first + 1, m + 1);
                    m_lastRunRefusal = text;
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
            // A failed insert empties the slot rather than refusing the run, so that point takes
            // no part in it.
            if (!node) {
                fp.Reset();
                continue;
            }
            fp.SetVertex(node);
            // The new node carries its 0-based slot and is marked included, as DeleteFeaturePoint
            // expects of a vertex point.
            node->m_nFeatureIndex = k;
            node->m_bIncluded = 1;
        }
    }
    return true;
}

void CMainFrame::OnOriginal() { RunMethod("original"); }

void CMainFrame::OnClustering() { RunMethod("clustering"); }

// Order of steps: the refusal check, dropping the history, inserting the feature points, building
// the index arrays, making the method on first use, the run in a cancellable BusyScope, then the
// checking in a non-cancellable one. The history is dropped before the inserts because they change
// the meshes the edits point into.
void CMainFrame::RunMethod(const std::string& name) {
    const bool direct = name == "original";
    // The window takes input during a run; a second one would work on the first one's state.
    if (IsBusy()) return;
    if (const std::string refusal = MethodRefusal(name); !refusal.empty()) {
        ShowStatus(refusal);
        return;
    }
    KBody* model1 = m_doc.FirstBody();
    KBody* model2 = m_doc.LastBody();
    // A run refines the meshes the recorded edits point into.
    DropEditHistory("the method run");
    View(0).m_bShowBaseDomain = 1;
    View(1).m_bShowBaseDomain = 1;
    WaitCursor wait(m_host);
    m_lastRunRefusal.clear();
    m_diagnosis = RunDiagnosis();
    ClearSuspectMarks(*this);
    // The refusal text was set by ConvertFeaturePointsToVertices. By this point the history and
    // diagnosis have already been reset.
    if (!ConvertFeaturePointsToVertices()) {
        m_host.ShowMessageBox(m_lastRunRefusal);
        return;
    }

    int indices[2][kFeatureSlotNum];
    for (int m = 0; m < 2; ++m) BuildFeatureNodeIndexArray(m_featurePoints[m], indices[m]);
    // Each method is made once and kept, so later runs reuse it until DiscardModels or the
    // destructor resets it.
    std::unique_ptr<CrossParameterizationMethod>& method = direct ? m_pDirectMethod : m_pClusteringMethod;
    {
        BusyScope busy(*this, direct ? "Original" : "Clustering method", true);
        if (!method) {
            // The clustering method samples every edge of both models when it is made.
            ReportProgress("Preparing the models");
            KBody* bodies[2] = {model1, model2};
            method = CreateMethod(name, model1->m_pPatch, model2->m_pPatch, &View(0), &View(1), bodies);
            // Returning here still ends the BusyScope, so the host's progress display is closed.
            if (!method) return;
        }
        method->SetMapRefinement(m_bMapRefinement);
        method->SetWarpStart(m_bWarpStart);
        method->SetProgressSink(&busy.Sink());
        method->Run(indices);
        // The sink is cleared before the scope that owns it ends, so the method keeps no pointer
        // to it.
        method->SetProgressSink(nullptr);
    }
    // Cancellation is read from the method's report; the diagnosis below runs either way.
    if (method->LastReport().status == RunReport::Status::Cancelled)
        ShowStatus((direct ? "Original" : "The clustering method") +
                   std::string(" was cancelled; the models are as after Clear"));
    {
        // Looking the result over takes seconds on big models: the window stays live meanwhile.
        BusyScope busy(*this, "Checking the map", false);
        m_diagnosis = DiagnoseRun(*this, *method);
        RefreshMapDistortion(*this);
        if (m_bAlignMorph && HasModel1Mapping(*this)) PrintAlignmentFigures(*this);
    }
    UpdateModelStatus();
    m_host.UpdateAllViews();
}

bool CMainFrame::AvailableWhileBusy(int id) {
    // Only view, pane, help and exit commands stay enabled while busy; none of them changes a
    // model or a table.
    switch (id) {
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
        case ID_VIEW_CONSOLE:
        case ID_VIEW_ISOMETRIC:
        case ID_VIEW_BACK_ISOMETRIC:
        case ID_VIEW_FRONT:
        case ID_VIEW_BACK:
        case ID_VIEW_TOP:
        case ID_VIEW_BOTTOM:
        case ID_VIEW_LEFT:
        case ID_VIEW_RIGHT:
        case ID_VIEW_ORBIT_PAN:
        case ID_VIEW_ZOOM_WINDOW:
        case ID_VIEW_DYNAMIC_ZOOM:
        case ID_VIEW_ZOOM_IN:
        case ID_VIEW_ZOOM_OUT:
        case ID_VIEW_ZOOM_ALL:
        case ID_VIEW_GLOBAL_AXIS:
        case ID_VIEW_LIGHT:
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
        case ID_APP_ABOUT:
        case ID_HELP_LEGEND:
        case ID_APP_EXIT:
            return true;
        default:
            return false;
    }
}

CMainFrame::BusyScope::BusyScope(CMainFrame& frame, const std::string& title, bool cancellable)
    : m_frame(frame), m_sink(frame.m_host), m_scope(&m_sink) {
    // m_nBusy counts nested scopes, and only the outermost one reaches the host. A scope opened
    // inside another, as in RunMethod under a drop, reuses the outer title and cancel setting.
    if (m_frame.m_nBusy++ == 0) m_frame.m_host.BeginProgress(title, cancellable);
}

CMainFrame::BusyScope::~BusyScope() {
    if (--m_frame.m_nBusy == 0) m_frame.m_host.EndProgress();
}

CrossParameterizationMethod* CMainFrame::Method(const std::string& name) const {
    // Only methods already made are searched; they are matched by their Name().
    for (CrossParameterizationMethod* m : {m_pDirectMethod.get(), m_pClusteringMethod.get()})
        if (m && name == m->Name()) return m;
    return nullptr;
}

void CMainFrame::OnClear() {
    if (IsBusy()) return;
    DropEditHistory("Clear");
    // Each made method clears its own results; a method never made is skipped.
    if (m_pClusteringMethod) m_pClusteringMethod->Clear();
    if (m_pDirectMethod) m_pDirectMethod->Clear();
    m_diagnosis = RunDiagnosis();
    ClearSuspectMarks(*this);
    HideMapDistortion(*this);
    m_host.UpdateAllViews();
}

void CMainFrame::OnModelInfo() {
    KBody* first = m_doc.FirstBody();
    KBody* last = m_doc.LastBody();
    if (!first) {
        ShowStatus("Model Info: no model is loaded");
        return;
    }
    const KMeshPatch& a = *first->m_pPatch;
    // With one model loaded, both columns show the same body's counts.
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
    table.SetHandler(ID_EDIT_UNDO, [this](int) { OnUndo(); });
    table.SetHandler(ID_EDIT_REDO, [this](int) { OnRedo(); });
    table.SetHandler(ID_NEXT_PANE, [this](int) { OnNextView(); });
    // With two views, next and previous both mean the other view.
    table.SetHandler(ID_PREV_PANE, [this](int) { OnNextView(); });
    table.SetHandler(ID_CROSSPARAM_ALIGN, [this](int) { OnToggleAlign(); });
    for (int id : {ID_EXPORT_MORPHING, ID_EXPORT_MODEL1, ID_EXPORT_MODEL2})
        table.SetHandler(id, [this](int) { OnDisabledExport(); });
}

void CMainFrame::ShowStatus(const std::string& text) { m_host.SetStatusPaneText(0, text); }

int CMainFrame::FeaturePointCount(int model) const {
    int count = 0;
    // Any model index other than 1 counts model 1's table.
    for (const FeaturePoint& fp : m_featurePoints[model == 1 ? 1 : 0]) count += fp.IsEmpty() ? 0 : 1;
    return count;
}

std::string CMainFrame::ModelSummary() const {
    const int models = m_doc.GetBodyCount();
    if (models == 0) return "Verts: 0";
    // ModelMesh(0) is non-null here because at least one body exists.
    std::string text = "Verts: " + std::to_string(ModelMesh(0)->GetNodeCount());
    if (models > 1) text += " | " + std::to_string(ModelMesh(1)->GetNodeCount());
    const int fp[2] = {FeaturePointCount(0), FeaturePointCount(1)};
    if (fp[0] || fp[1]) {
        text += "   feature pts: " + std::to_string(fp[0]);
        if (models > 1) text += " | " + std::to_string(fp[1]);
    }
    return text;
}

void CMainFrame::UpdateModelStatus() {
    m_host.SetStatusPaneText(4, ModelSummary());
    std::string title;
    for (const std::string& name : m_modelFiles)
        if (!name.empty()) title += (title.empty() ? "" : " | ") + name;
    m_host.SetWindowTitle((title.empty() ? "Untitled" : title) + " - Kelvarino");
}

std::string CMainFrame::MethodRefusal(const std::string& name) const {
    const std::string label = name == "original" ? "Original" : "The clustering method";
    KBody* model1 = m_doc.FirstBody();
    KBody* model2 = m_doc.LastBody();
    // Both models come from the OBJ import: two bodies, each shown by its view.
    if (!model1 || model1 == model2 || !m_pModel1Copy)
        return label + " needs two models: import model 1 and model 2 (File > Import > OBJ Files)";
    int pairs = 0;
    for (int k = 0; k < kFeatureSlotNum; ++k)
        pairs += !m_featurePoints[0][k].IsEmpty() && !m_featurePoints[1][k].IsEmpty() ? 1 : 0;
    // The direct method also waits for both feature point tables (two files, or a selection tool).
    if (pairs == 0 || (name == "original" && m_featurePointState != 2))
        return label +
               " needs feature points on both models: import two .fpt files or place them with Select > Node";
    return {};
}

std::vector<FeaturePointValue> CMainFrame::Snapshot(int model) const {
    std::vector<FeaturePointValue> values;
    for (const FeaturePoint& fp : m_featurePoints[model]) values.push_back(FeaturePointValue::Of(fp));
    return values;
}

void CMainFrame::RecordEdit(const std::string& name, int model, const std::vector<FeaturePointValue>& before,
                            int stateBefore) {
    FeaturePointEdit edit;
    edit.name = name;
    edit.stateBefore = stateBefore;
    edit.stateAfter = m_featurePointState;
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        const FeaturePointValue after = FeaturePointValue::Of(m_featurePoints[model][k]);
        // Only slots whose value changed go into the edit, each with its before and after value.
        if (!(after == before[k])) edit.changes.push_back({model, k, before[k], after});
    }
    // Nothing is recorded when no slot and not the state changed.
    if (edit.changes.empty() && edit.stateBefore == edit.stateAfter) return;
    m_history.Record(std::move(edit));
}

void CMainFrame::DropEditHistory(const std::string& reason) {
    // Clear tells whether anything was dropped; the status line is left alone otherwise.
    if (m_history.Clear()) ShowStatus("Undo history cleared by " + reason);
}

void CMainFrame::ApplyEdit(const FeaturePointEdit& edit, bool undo) {
    for (std::size_t i = 0; i < edit.changes.size(); ++i) {
        // Undo replays the changes in reverse order and redo in recorded order, so an edit
        // touching one slot twice comes back right.
        const FeaturePointChange& c = undo ? edit.changes[edit.changes.size() - 1 - i] : edit.changes[i];
        double x = 0, y = 0, z = 0;
        int marker = c.slot;
        CZolcoreView& view = View(c.model);
        // A value with a position gets its marker; otherwise only the slot's marker flag is
        // cleared.
        if (SetFeaturePointValue(m_featurePoints[c.model], c.slot, undo ? c.before : c.after, x, y, z)) {
            view.SetFeatureMarker(x, y, z, marker);
        } else {
            view.m_markerUsed[c.slot] = 0;
        }
        view.InvalidateDisplayLists();
    }
    // The state follows the edit, so undoing a file import lets the next .fpt import fill the same
    // table again.
    m_featurePointState = undo ? edit.stateBefore : edit.stateAfter;
    UpdateModelStatus();
    m_host.UpdateAllViews();
}

void CMainFrame::OnUndo() {
    FeaturePointEdit edit;
    if (!m_history.TakeUndo(edit)) {
        ShowStatus("Nothing to undo");
        return;
    }
    ApplyEdit(edit, true);
    ShowStatus("Undone: " + edit.name);
}

void CMainFrame::OnRedo() {
    FeaturePointEdit edit;
    if (!m_history.TakeRedo(edit)) {
        ShowStatus("Nothing to redo");
        return;
    }
    ApplyEdit(edit, false);
    ShowStatus("Redone: " + edit.name);
}

void CMainFrame::OnFeaturePointPlaced(int model, int slot) {
    std::vector<FeaturePointValue> before = Snapshot(model);
    // The view has already filled the slot when it calls here, so that slot's before value is
    // taken as empty to give RecordEdit a change.
    before[slot] = FeaturePointValue{};
    RecordEdit("pick of feature point " + std::to_string(slot + 1) + " on " + ModelName(model), model, before,
               m_featurePointState);
    const int other = 1 - model;
    std::string text = "Feature point " + std::to_string(slot + 1) + " set on " + ModelName(model);
    // The partner hint appears only when two models exist and the same slot on the other model is
    // still empty.
    if (m_doc.GetBodyCount() > 1 && m_featurePoints[other][slot].IsEmpty())
        text += "; place its partner, point " + std::to_string(slot + 1) + ", on " + ModelName(other);
    ShowStatus(text);
    UpdateModelStatus();
}

void CMainFrame::OnNextView() {
    // Any active view other than 1 switches to view 1.
    ActivateView(m_nActiveView == 1 ? 0 : 1);
    ShowStatus("The view of " + ModelName(m_nActiveView) + " is active");
    m_host.UpdateAllViews();
}

void CMainFrame::OnToggleAlign() {
    m_bAlignMorph = !m_bAlignMorph;
    ShowStatus(m_bAlignMorph ? "Morph aligned by the feature points" : "Morph in the models' own frames");
    if (m_bAlignMorph && HasModel1Mapping(*this)) PrintAlignmentFigures(*this);
    // Show the current slider position the new way.
    if (HasModel1Mapping(*this)) BlendModel(*this, m_blendT);
}

void CMainFrame::LeaveTools() {
    // Both views return to orbit and pan, whichever view left its tool.
    for (CZolcoreView* view : m_views) view->UseOrbitAndPan();
    ShowStatus("Orbit and Pan");
}
