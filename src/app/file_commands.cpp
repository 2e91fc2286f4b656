/*
 * Binds the import and export menu ids to handlers driven by two static tables. Each import asks
 * for a file, discards the current models and reads the chosen file into one new body through the
 * table's member-function reader. Each export writes either every body or only the last one
 * through a small writer function. Handlers keep references into the static tables.
 */
#include "app/file_commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/main_frame.h"
#include "io/export_writers.h"
#include "io/seed_normals.h"
#include "mesh/mesh_patch.h"

namespace {

using Reader = bool (KMeshPatch::*)(const char*);

struct ImportKind {
    int id;
    FileDialogRequest dialog;
    Reader reader;
    // When set, the mouse tool is removed before the file dialog opens; otherwise it stays.
    bool toolRemovedBeforeDialog;
};

const ImportKind kImports[] = {
    {ID_IMPORT_OFF,
     {FileDialogKind::Open, ".OFF", "OFF files(*.off)|*.off||", "OFF Files Import"},
     &KMeshPatch::InputOFFFile,
     true},
    {ID_IMPORT_ASC,
     {FileDialogKind::Open, ".ASC", "ASC files(*.asc)|*.asc||", "ASC Files Import"},
     &KMeshPatch::InputASCFile,
     false},
    {ID_IMPORT_BSF,
     {FileDialogKind::Open, ".BSF", "BSF files(*.bsf)|*.bsf||", "BSF Files Import"},
     &KMeshPatch::InputBSFFile,
     false},
    {ID_IMPORT_PWN,
     {FileDialogKind::Open, ".PWN", "PWN files(*.pwn)|*.pwn||", "PWN Files Import"},
     &KMeshPatch::InputPWNFile,
     true},
    {ID_IMPORT_BINARY,
     {FileDialogKind::Open, ".TMP", "Binary files(*.tmp)|*.tmp||", "Binary Files Import"},
     &KMeshPatch::InputBinaryFile,
     false},
};

const FileDialogRequest kSeedNormals{FileDialogKind::Open, ".TXT", "ASC files(*.txt)|*.txt||",
                                     "TXT Files Import"};

// All writes every body into the same file; Last writes only the last body.
enum class Bodies { All, Last };

struct ExportKind {
    int id;
    FileDialogRequest dialog;
    Bodies bodies;
    // Captureless lambdas convert to this plain function pointer, which lets the table be a
    // constant array.
    void (*write)(CMainFrame& frame, std::FILE* file, const std::vector<KMeshPatch*>& meshes);
};

const ExportKind kExports[] = {
    {ID_EXPORT_PWN,
     {FileDialogKind::Save, ".pwn", "PWN files(*.pwn)|*.pwn||", "PWN Files Export"},
     Bodies::All,
     [](CMainFrame&, std::FILE* f, const std::vector<KMeshPatch*>& m) { WritePWN(f, m); }},
    // One body per file keeps the header's counts true to what follows.
    {ID_EXPORT_PLY,
     {FileDialogKind::Save, ".ply", "PLY files(*.ply)|*.ply||", "PLY Files Export"},
     Bodies::Last,
     [](CMainFrame&, std::FILE* f, const std::vector<KMeshPatch*>& m) { WritePLY(f, *m.front()); }},
    {ID_EXPORT_TXT,
     {FileDialogKind::Save, ".txt", "TXT files(*.txt)|*.txt||", "TXT Files Export"},
     Bodies::All,
     [](CMainFrame&, std::FILE* f, const std::vector<KMeshPatch*>& m) { WritePointList(f, m); }},
    {ID_EXPORT_ASC,
     {FileDialogKind::Save, ".asc", "ASC files(*.asc)|*.asc||", "ASC Files Export"},
     Bodies::Last,
     [](CMainFrame&, std::FILE* f, const std::vector<KMeshPatch*>& m) { WritePointList(f, m); }},
    {ID_EXPORT_DUAL_MESH,
     {FileDialogKind::Save, ".obj", "OBJ files(*.obj)|*.obj||", "OBJ Files Export"},
     Bodies::All,
     [](CMainFrame& frame, std::FILE* f, const std::vector<KMeshPatch*>& m) {
         for (KMeshPatch* mesh : m)
             if (!WriteDualMesh(f, *mesh)) frame.GetHost().ShowMessageBox("damn");
     }},
    {ID_EXPORT_FACE_POINTS,
     {FileDialogKind::Save, ".txt", "TXT files(*.txt)|*.txt||", "TXT Files Export"},
     Bodies::Last,
     [](CMainFrame&, std::FILE* f, const std::vector<KMeshPatch*>& m) { WriteFacePoints(f, *m.front()); }},
};

void ReplacingImport(CMainFrame& frame, CommandTable& table, const ImportKind& kind) {
    Host& host = frame.GetHost();
    CZolcoreView& view = frame.View(0);
    // True for the OFF and PWN imports.
    if (kind.toolRemovedBeforeDialog) view.RemoveMouseTool();
    std::string path;
    if (!host.AskFileName(kind.dialog, path)) return;
    WaitCursor wait(host);
    auto body = std::make_unique<KBody>();
    body->m_pPatch->m_nModel = 1;
    // Importing replaces all models: the new body is appended only after the old ones are
    // discarded, so it is both the first and the last body.
    frame.DiscardModels();
    KBody* added = frame.GetDocument().AppendBody(std::move(body));
    KMeshPatch& mesh = *added->m_pPatch;
    // The reader is called through the member pointer in the table.
    if (!(mesh.*kind.reader)(path.c_str())) return;
    view.AddDisplayObj(added);
    // m_nModel is set again after reading, so the reader leaves it at 1.
    added->m_pPatch->m_nModel = 1;
    // Only the file name is kept, not the directory.
    frame.m_modelFiles[0] = std::filesystem::path(path).filename().string();
    frame.UpdateModelStatus();
    host.UpdateAllViews();
    host.PostCommandToView(0, ID_VIEW_ZOOM_ALL);
    // ASC imports are drawn at once, zoomed again and shifted to the origin through the command
    // table.
    if (kind.id == ID_IMPORT_ASC) {
        host.RedrawViewNow(0);
        host.PostCommandToView(0, ID_VIEW_ZOOM_ALL);
        table.Execute(ID_EDIT_SHIFT_TO_ORIGIN);
    }
}

void ImportSeedNormals(CMainFrame& frame) {
    Host& host = frame.GetHost();
    CKelvarinoDoc& doc = frame.GetDocument();
    std::string path;
    // The file is chosen before any check, so with no body, or with a solid body, the dialog still
    // appears and then nothing is read.
    if (!host.AskFileName(kSeedNormals, path)) return;
    frame.View(0).RemoveMouseTool();
    if (doc.m_entityList.empty() || doc.m_pSolidBody) return;
    ReadSeedNormals(*doc.LastBody()->m_pPatch, path.c_str());
    host.UpdateAllViews();
    // The normals belong to the last body: redraw the view that shows it.
    frame.View(frame.LastModelView()).InvalidateDisplayLists();
    frame.View(frame.LastModelView()).Refresh();
}

void Export(CMainFrame& frame, const ExportKind& kind) {
    CKelvarinoDoc& doc = frame.GetDocument();
    // Nothing to write without a body; the dialog would only mislead.
    if (doc.m_entityList.empty()) return;
    std::string path;
    if (!frame.GetHost().AskFileName(kind.dialog, path)) return;
    WaitCursor wait(frame.GetHost());
    std::vector<KMeshPatch*> meshes;
    // PLY, ASC and face-point exports use only the last body; PWN, TXT and dual-mesh exports
    // gather every body in load order.
    if (kind.bodies == Bodies::Last)
        meshes.push_back(doc.LastBody()->m_pPatch);
    else
        for (auto& body : doc.m_entityList) meshes.push_back(body->m_pPatch);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        frame.ShowStatus("Cannot write " + path);
        return;
    }
    kind.write(frame, file, meshes);
    // The success status appears only when the file closes without error.
    if (std::fclose(file) == 0) frame.ShowStatus("Written to " + path);
}

}  // namespace

void RegisterFileCommands(CMainFrame& frame, CommandTable& table) {
    for (const ImportKind& kind : kImports)
        table.SetHandler(kind.id, [&frame, &table, &kind](int) { ReplacingImport(frame, table, kind); });
    table.SetHandler(ID_IMPORT_SEED_NORMALS, [&frame](int) { ImportSeedNormals(frame); });
    for (const ExportKind& kind : kExports)
        table.SetHandler(kind.id, [&frame, &kind](int) { Export(frame, kind); });
}
