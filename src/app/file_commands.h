#pragma once
// The replacing imports (OFF, ASC, BSF, PWN, Binary), the seed-normal import and the point and
// mesh exports besides OBJ and .fpt, as frame commands.

class CMainFrame;
class CommandTable;

void RegisterFileCommands(CMainFrame& frame, CommandTable& table);
