/*
 * Holds the fixed list of commands and maps each id to its menu, label, target and handler. The
 * constructor fills the map from kEntries with no handlers, so each entry starts disabled.
 * Features then attach handlers with SetHandler, which only replaces entries the list already has.
 * Execute runs a set handler, choosing a view number for view commands and passing -1 to frame
 * commands. Accelerators and the toolbar layout are static lists built on first use.
 */
#include "app/command_table.h"

#include <utility>

namespace {

// One row of the command list. menu is the path the command sits under, and it is empty for the
// last four rows, which have no menu place.
struct Entry {
    int id;
    const char* menu;
    const char* label;
    CommandTarget target;
};

// Short aliases, used only in the rows of kEntries.
constexpr CommandTarget F = CommandTarget::Frame;
constexpr CommandTarget V = CommandTarget::View;

// A repeated id would keep only its last row, since the constructor assigns by id.
const Entry kEntries[] = {
    {ID_IMPORT_LDI, "File > Import", "LDI Files", F},
    {ID_IMPORT_OFF, "File > Import", "OFF Files", F},
    {ID_IMPORT_OBJ, "File > Import", "OBJ Files", F},
    {ID_IMPORT_ASC, "File > Import", "ASC Files", F},
    {ID_IMPORT_BSF, "File > Import", "BSF Files", F},
    {ID_IMPORT_PWN, "File > Import", "PWN Files", F},
    {ID_IMPORT_BINARY, "File > Import", "Binary Files", F},
    {ID_IMPORT_SEED_NORMALS, "File > Import", "Seed Normals", F},
    {ID_IMPORT_DATABASE, "File > Import", "Database", F},
    {ID_IMPORT_FEATURE_POINTS, "File > Import", "Feature Points", F},
    {ID_EXPORT_PWN, "File > Export", "PWN Files", F},
    {ID_EXPORT_OBJ, "File > Export", "OBJ Files", F},
    {ID_EXPORT_PLY, "File > Export", "PLY Files", F},
    {ID_EXPORT_FEATURE_POINTS, "File > Export", "Selected Feature Points", F},
    {ID_EXPORT_FINAL_RESULT, "File > Export", "Final Result", F},
    {ID_EXPORT_MAP, "File > Export", "Map", F},
    {ID_EXPORT_BLEND, "File > Export", "Blend at slider", F},
    {ID_EXPORT_MORPHING, "File > Export", "Morphing", F},
    {ID_EXPORT_MODEL1, "File > Export", "Model 1", F},
    {ID_EXPORT_MODEL2, "File > Export", "Model 2", F},
    {ID_FILE_MRU_FILE1, "File", "&Recent File", F},
    {ID_APP_EXIT, "File", "E&xit", F},
    {ID_EDIT_UNDO, "Edit", "&Undo", F},
    {ID_EDIT_REDO, "Edit", "&Redo", F},
    {ID_EDIT_LDN_TO_KMESH, "Edit", "&LDN -> KMesh", F},
    {ID_EDIT_FIND_NORMALS, "Edit", "Find Normals", F},
    {ID_EDIT_FIX_NORMALS, "Edit", "Fix Normals", F},
    {ID_EDIT_SHIFT_TO_ORIGIN, "Edit", "Shift To Origin", F},
    {ID_EDIT_FIND_NORMALS_MDPE, "Edit", "Find Normals by MDPE", F},
    {ID_EDIT_ADJUST_ORIENTATION, "Edit", "Adjust Orientation", F},
    {ID_CROSSPARAM_CLUSTERING, "Cross-Parameterization", "Custering method", F},
    {ID_CROSSPARAM_ORIGINAL, "Cross-Parameterization", "Original", F},
    {ID_CROSSPARAM_CLEAR, "Cross-Parameterization", "Clear", F},
    {ID_CROSSPARAM_BLENDING, "Cross-Parameterization", "Blending", F},
    {ID_CROSSPARAM_ALIGN, "Cross-Parameterization", "Align by feature points", F},
    {ID_CROSSPARAM_CHECK, "Cross-Parameterization", "Check feature points", F},
    {ID_VIEW_EDGE_NODE, "Cross-Parameterization", "Edge Node", V},
    {ID_VIEW_FEATURE_POINTS, "Cross-Parameterization", "Feature Points", V},
    {ID_VIEW_FEATURE_INDEX, "Cross-Parameterization", "Feature Point Index", V},
    {ID_VIEW_BASE_DOMAIN, "Cross-Parameterization", "Base Domain", V},
    {ID_VIEW_TOOLBAR, "View", "&Toolbar", F},
    {ID_VIEW_STATUS_BAR, "View", "&Status Bar", F},
    {ID_VIEW_ISOMETRIC, "View", "Isometric", V},
    {ID_VIEW_BACK_ISOMETRIC, "View", "Back Isometric", V},
    {ID_VIEW_FRONT, "View", "Front", V},
    {ID_VIEW_BACK, "View", "Back", V},
    {ID_VIEW_TOP, "View", "Top", V},
    {ID_VIEW_BOTTOM, "View", "Bottom", V},
    {ID_VIEW_LEFT, "View", "Left", V},
    {ID_VIEW_RIGHT, "View", "Right", V},
    {ID_VIEW_ORBIT_PAN, "View", "Orbit and Pan\t Ctrl+R", V},
    {ID_VIEW_ZOOM_WINDOW, "View", "Zoom Window\t Ctrl+W", V},
    {ID_VIEW_DYNAMIC_ZOOM, "View", "Dynamic Zoom", V},
    {ID_VIEW_ZOOM_IN, "View", "Zoom In", V},
    {ID_VIEW_ZOOM_OUT, "View", "Zoom Out", V},
    {ID_VIEW_ZOOM_ALL, "View", "Zoom All", V},
    {ID_VIEW_SHADING, "View", "Shading", V},
    {ID_VIEW_PROFILE, "View", "Profile", V},
    {ID_VIEW_MESH, "View", "Mesh", V},
    {ID_VIEW_NODE, "View", "Node", V},
    {ID_VIEW_NORMAL, "View", "Normal", V},
    {ID_VIEW_SEED, "View", "Seed", V},
    {ID_VIEW_GLOBAL_AXIS, "View", "Global Axis", V},
    {ID_VIEW_POLY_COUNT, "View", "Poly Count", V},
    {ID_VIEW_LIGHT, "View", "Light", V},
    {ID_NEXT_PANE, "View", "Next View", F},
    {ID_PREV_PANE, "View", "Previous View", F},
    {ID_VIEW_CONSOLE, "View", "Console", F},
    {ID_VIEW_MAP_DISTORTION, "View", "Map distortion", F},
    {ID_SELECT_NODE, "Select", "&Node", V},
    {ID_SELECT_FACE_NODE, "Select", "Face Node", V},
    {ID_SELECT_CLUSTER, "Select", "&Cluster", V},
    {ID_APP_ABOUT, "Help", "&About Kelvarino...", F},
    {ID_HELP_MODEL_INFO, "Help", "Model Info", F},
    {ID_HELP_LEGEND, "Help", "Legend", F},
    {ID_EXPORT_TXT, "", "TXT export of every body", F},
    {ID_EXPORT_ASC, "", "ASC export of the last body", F},
    {ID_EXPORT_FACE_POINTS, "", "per-face points", F},
    {ID_EXPORT_DUAL_MESH, "", "dual mesh OBJ export", F},
};

}  // namespace

CommandTable::CommandTable(std::function<int()> activeView) : m_activeView(std::move(activeView)) {
    // Each row gets a null handler, so IsEnabled reports false until a feature registers one.
    for (const Entry& e : kEntries) m_commands[e.id] = CommandInfo{e.id, e.menu, e.label, e.target, nullptr};
    // "Poly Count" has an operation that does nothing, so it shows enabled.
    m_commands[ID_VIEW_POLY_COUNT].handler = [](int) {};
}

// Returns false and adds nothing for an id missing from kEntries, so handlers cannot create
// commands. An empty handler disables the command again.
bool CommandTable::SetHandler(int id, CommandHandler handler) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    it->second.handler = std::move(handler);
    return true;
}

// Known and with a handler; the busy-frame check is done by the application, not here.
bool CommandTable::IsEnabled(int id) const {
    auto it = m_commands.find(id);
    return it != m_commands.end() && it->second.handler != nullptr;
}

bool CommandTable::Execute(int id, int view) const {
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.handler) return false;
    // A view command keeps a caller's 0 or 1. Any other value, such as the default -1, asks the
    // active-view callback. A missing callback, or an answer outside 0..1 (for example 2), falls
    // back to view 0.
    if (it->second.target == CommandTarget::View) {
        if (view != 0 && view != 1) view = m_activeView ? m_activeView() : 0;
        if (view != 0 && view != 1) view = 0;
    } else {
        // Frame commands always receive -1, whatever view the caller passed.
        view = -1;
    }
    // Copy: a handler may replace its own entry while it runs.
    CommandHandler handler = it->second.handler;
    handler(view);
    // True means a handler ran, not that it succeeded.
    return true;
}

// The pointer addresses the entry inside the table, so a later SetHandler on that id shows through
// it.
const CommandInfo* CommandTable::Find(int id) const {
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : &it->second;
}

// Every known id in the map's iteration order, whether or not it has a handler.
std::vector<int> CommandTable::Ids() const {
    std::vector<int> ids;
    ids.reserve(m_commands.size());
    for (const auto& [id, info] : m_commands) ids.push_back(id);
    return ids;
}

// Built on the first call and shared by all callers; some labels in kEntries repeat the same
// shortcut text after a tab.
const std::vector<Accelerator>& CommandTable::Accelerators() {
    static const std::vector<Accelerator> keys = {
        {ID_IMPORT_OBJ, "Ctrl+O"},
        {ID_IMPORT_FEATURE_POINTS, "Ctrl+Shift+O"},
        {ID_EXPORT_FEATURE_POINTS, "Ctrl+S"},
        {ID_EXPORT_FINAL_RESULT, "Ctrl+E"},
        {ID_APP_EXIT, "Ctrl+Q"},
        {ID_EDIT_UNDO, "Ctrl+Z"},
        {ID_EDIT_REDO, "Ctrl+Y"},
        {ID_VIEW_ORBIT_PAN, "Ctrl+R"},
        {ID_VIEW_ZOOM_WINDOW, "Ctrl+W"},
        // A plain key, shown beside "Light" in the menu so its effect is never a mystery.
        {ID_VIEW_LIGHT, "L"},
        {ID_NEXT_PANE, "F6"},
        {ID_PREV_PANE, "Shift+F6"},
    };
    return keys;
}

// The zeros split the list into five groups: view directions, zoom steps, zoom window with orbit,
// the axis, and display modes.
const std::vector<int>& CommandTable::ToolbarButtons() {
    static const std::vector<int> buttons = {
        ID_VIEW_TOP,
        ID_VIEW_BOTTOM,
        ID_VIEW_FRONT,
        ID_VIEW_BACK,
        ID_VIEW_LEFT,
        ID_VIEW_RIGHT,
        ID_VIEW_ISOMETRIC,
        0,
        ID_VIEW_DYNAMIC_ZOOM,
        ID_VIEW_ZOOM_IN,
        ID_VIEW_ZOOM_OUT,
        ID_VIEW_ZOOM_ALL,
        0,
        ID_VIEW_ZOOM_WINDOW,
        ID_VIEW_ORBIT_PAN,
        0,
        ID_VIEW_GLOBAL_AXIS,
        0,
        ID_VIEW_SHADING,
        ID_VIEW_PROFILE,
        ID_VIEW_MESH,
        ID_VIEW_NODE,
        ID_VIEW_NORMAL,
    };
    return buttons;
}
