#pragma once
// Select > Node, Face Node and Cluster, and Cross-Parameterization > Blending: the frame commands
// that install the mouse tools of the views.

class CMainFrame;
class CommandTable;

void RegisterSelectCommands(CMainFrame& frame, CommandTable& table);
