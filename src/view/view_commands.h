#pragma once
// Handlers of the view commands (preset orientations, camera tools, zooms, display toggles)
// and the check marks their menu entries show.

class CommandTable;
class CKelvarinoDoc;
class CZolcoreView;

// views[0] shows model 1, views[1] model 2; a handler acts on the view the table names.
void RegisterViewCommands(CommandTable& table, CKelvarinoDoc& doc, CZolcoreView* views[2]);

// -1 when the command shows no check mark, else 0 or 1 from the view's switch.
int ViewCommandCheck(const CZolcoreView& view, int id);
