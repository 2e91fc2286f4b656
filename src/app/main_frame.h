#pragma once
// The frame's logic: the two model slots, the two feature point tables and their state, the
// unrefined copy of model 1, the method objects, and the frame commands of the command table.
// It reaches the screen only through the host.

#include <memory>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/document.h"
#include "app/feature_point_history.h"
#include "app/host.h"
#include "app/run_diagnosis.h"
#include "app/zolcore_view.h"
#include "crossparam/method.h"
#include "io/database_files.h"
#include "io/feature_points.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "pointset/ldi_solid.h"

class CMainFrame {
public:
    CMainFrame(Host& host, CKelvarinoDoc& doc, CZolcoreView& view1, CZolcoreView& view2);
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    std::unique_ptr<KMeshPatch> m_pModel1Copy;  // model 1 as loaded, never refined
    // Model 2's faces as loaded (corner node numbers from 0, corner counts), for the map export:
    // runs refine model 2 but keep its loaded nodes first and in place.
    struct LoadedFaces {
        int nodes = 0;
        std::vector<int> corners, counts;
        // The file's texture coordinates and normals per corner of these faces; null without.
        std::unique_ptr<KCornerAttributes> attributes;
    } m_model2Faces;
    FeaturePointTable m_featurePoints[2];       // index 0 model 1, 1 model 2
    std::unique_ptr<CrossParameterizationMethod> m_pDirectMethod;
    std::unique_ptr<CrossParameterizationMethod> m_pClusteringMethod;
    // 0: no feature point file since model 1 was loaded; 1: model 1's table loaded; 2: both ready.
    int m_featurePointState = 0;
    // Both methods refine their map after mapping unless this is off (the CLI's --refine, the
    // desktop's "Map refinement" entry).
    bool m_bMapRefinement = true;
    // The refinement also starts from the feature-point warp (the CLI's --warp-start, the
    // desktop's "Feature-point warp start" entry).
    bool m_bWarpStart = true;
    // The final result (and the blend export) carry model 2's texture coordinates and normals
    // over to model 1 unless this is off (the CLI's --attributes, the desktop's "Transfer
    // attributes" entry).
    bool m_bTransferAttributes = true;
    int m_nActiveView = 0;    // the 3-D view last activated; receives view commands
    StatDatabase m_database;  // File > Import > Database, loaded once
    // The layered-depth solid of the last LDI import; the document and the view only refer to it.
    std::unique_ptr<LDISolidBody> m_pSolidBodyOwned;
    // File names of the two models as the title shows them; empty for a slot without a model.
    std::string m_modelFiles[2];
    // The blend shows model 1 and the images in model 1's frame, aligned by the feature points.
    bool m_bAlignMorph = true;
    double m_blendT = 0.0;  // the last blend the slider asked for
    FeaturePointHistory m_history;

    Host& GetHost() const { return m_host; }
    CKelvarinoDoc& GetDocument() const { return m_doc; }
    CZolcoreView& View(int model) const { return *m_views[model == 1 ? 1 : 0]; }
    // The view that shows the last body (the commands that work on "the last model" change it):
    // 1 when two models are loaded, else 0.
    int LastModelView() const { return m_doc.GetBodyCount() >= 2 ? 1 : 0; }
    // Mesh of model 1 (model 0) or model 2 (model 1): the first or second body; null when absent.
    KMeshPatch* ModelMesh(int model) const;

    // Why the last method command did not start its method (one sentence, also shown in a message
    // box); empty when it did. The method's own refusals are in its report.
    std::string m_lastRunRefusal;
    // What the last run said about the feature points (suspects, a warning); empty after Clear.
    RunDiagnosis m_diagnosis;
    // View > Map distortion is on: both models coloured by the stretch of the map.
    bool m_bMapDistortion = false;

    // Fills the next free model slot (at most two) from an OBJ file.
    void LoadModel(const std::string& path);
    // Loads a .fpt file into the table of model 1, then of model 2; later files are ignored.
    void LoadFeaturePoints(const std::string& path);
    // slot 1..70, model 0 or 1; an empty slot or an argument out of range changes nothing.
    void DeleteFeaturePoint(int slot, int model);
    // Dropped files: names ending in obj load a model, fpt feature points; others are ignored.
    void DropFiles(const std::vector<std::string>& paths);
    void ActivateView(int model);
    // Makes every edge-point and face-point slot of both tables a vertex slot by inserting the
    // point into its mesh. False, changing nothing, when two points of one model share an edge or
    // a face (inserting one would destroy the element the other lies on).
    bool ConvertFeaturePointsToVertices();
    // Empties both tables and their markers without touching the nodes. Call before the bodies
    // they point into are deleted.
    void ForgetFeaturePoints();
    // Empties the document before a replacing import: the mouse tools of both views, the method
    // objects, the feature points, every body, the layered-depth solid and the copy of model 1 go.
    void DiscardModels();

    // Message line (status pane 0).
    void ShowStatus(const std::string& text);
    // Counts pane and window title from what is loaded: vertices and feature points per model.
    void UpdateModelStatus();
    std::string ModelSummary() const;
    // Number of filled slots of model 0 or 1.
    int FeaturePointCount(int model) const;
    // Why the method of that name cannot run now, or empty when it can.
    std::string MethodRefusal(const std::string& name) const;
    // Records a hand edit for undo. before: the slots' contents before the edit (only changed
    // slots become part of the step).
    void RecordEdit(const std::string& name, int model, const std::vector<FeaturePointValue>& before,
                    int stateBefore);
    // Forgets the undo history at a point past which it cannot reach (a run, Clear, an import);
    // the status line says so when something was dropped.
    void DropEditHistory(const std::string& reason);
    void OnUndo();
    void OnRedo();
    // Switches the active view (there are two: next and previous both mean the other one).
    void OnNextView();
    void OnToggleAlign();
    // Every view back to orbit and pan (Escape from a tool).
    void LeaveTools();

    // Frame commands.
    void OnImportOBJ();
    void OnImportFeaturePoints();
    void OnExportFeaturePoints();
    void OnExportOBJ();
    void OnOriginal();
    void OnClustering();
    // The frame side of both method commands: converts the feature points to vertices, builds the
    // index arrays, creates the method object on first use and runs it. name: "original" or
    // "clustering" (the method's Name()).
    void RunMethod(const std::string& name);
    // The method object of that name, null until its command first ran.
    CrossParameterizationMethod* Method(const std::string& name) const;
    void OnClear();
    void OnModelInfo();
    void OnDisabledExport();

    // Attaches the frame's handlers to the table.
    void RegisterCommands(CommandTable& table);

    // True while a long command runs. The host lets the window repaint and take input meanwhile,
    // so whatever would change the models (commands, dropped files, the control strip) must wait.
    bool IsBusy() const { return m_nBusy > 0; }
    // Commands that only move the camera, show panes or end the program: available while busy.
    static bool AvailableWhileBusy(int commandId);
    // The frame is busy for the lifetime of the object, and the progress the core reports on the
    // way (ReportProgress) goes to the host. Nested scopes share the outermost one's bar.
    class BusyScope {
    public:
        BusyScope(CMainFrame& frame, const std::string& title, bool cancellable);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        ProgressSink& Sink() { return m_sink; }

    private:
        struct HostSink : ProgressSink {
            explicit HostSink(Host& h) : host(h) {}
            bool Progress(const char* stage, double fraction) override {
                return host.Progress(stage, fraction);
            }
            Host& host;
        };
        CMainFrame& m_frame;
        HostSink m_sink;
        ProgressScope m_scope;
    };

private:
    void OnFeaturePointPlaced(int model, int slot);
    void ApplyEdit(const FeaturePointEdit& edit, bool undo);
    std::vector<FeaturePointValue> Snapshot(int model) const;

    Host& m_host;
    CKelvarinoDoc& m_doc;
    CZolcoreView* m_views[2];
    int m_nBusy = 0;
};
