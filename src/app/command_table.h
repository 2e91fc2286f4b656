#pragma once
// The one table that maps command ids to operations. Menus, toolbar, accelerators, dropped files
// and the command-line tool all execute commands through it. A command is enabled exactly when
// it has a handler; view commands go to the active view unless a view is named.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_ids.h"

enum class CommandTarget {
    Frame,  // received by the frame
    View,   // received by the active 3-D view
};

// view: 0 or 1 for view commands (the view that receives it), -1 for frame commands.
using CommandHandler = std::function<void(int view)>;

struct CommandInfo {
    int id;
    std::string menu;   // "File > Import"; empty for commands without a menu entry
    std::string label;  // as the menu shows it
    CommandTarget target;
    CommandHandler handler;
};

// A key that runs a command, in the portable text form "Ctrl+Shift+O".
struct Accelerator {
    int id;
    const char* keys;
};

class CommandTable {
public:
    // Every command of the menus, plus those reachable by id only, all without handler.
    // activeView tells which view receives view commands (0 when not given).
    explicit CommandTable(std::function<int()> activeView = nullptr);

    // False when the id is not in the table.
    bool SetHandler(int id, CommandHandler handler);
    bool IsKnown(int id) const { return m_commands.count(id) != 0; }
    bool IsEnabled(int id) const;
    // Runs the command; false (nothing done) when it is unknown or disabled. view names the
    // receiving view of a view command; -1 means the active one.
    bool Execute(int id, int view = -1) const;

    const CommandInfo* Find(int id) const;
    std::vector<int> Ids() const;  // ascending

    // Keyboard accelerators; the menus show them beside their commands.
    static const std::vector<Accelerator>& Accelerators();
    // Toolbar buttons in order; 0 stands for a separator.
    static const std::vector<int>& ToolbarButtons();

private:
    std::map<int, CommandInfo> m_commands;
    std::function<int()> m_activeView;
};
