#pragma once
// Edit > Find Normals, Shift To Origin, Adjust Orientation and LDN -> KMesh, File > Import > LDI
// Files and File > Import > Database, as frame commands.

class CMainFrame;
class CommandTable;

void RegisterPointSetCommands(CMainFrame& frame, CommandTable& table);
