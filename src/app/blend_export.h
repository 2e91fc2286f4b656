#pragma once
// File > Export > Blend at slider (and kelvarino-cli run --blend T --out FILE): model 1 as loaded,
// its vertices where the morph at t puts them, aligned by the feature points or not as the
// frame's switch says.

#include <string>

class CMainFrame;
class CommandTable;

// Blends model 1 at t (as the slider does) and writes it with the faces it had when it was
// loaded, and with the texture coordinates and normals the final result carries (Model1Attributes). False, with the reason in plain words, before a mapping or when the file cannot be
// written.
bool WriteBlendFile(CMainFrame& frame, double t, const std::string& path, std::string& why);

// Asks for a file and writes the blend at the slider's t; refusals and failures in a message box.
void OnExportBlend(CMainFrame& frame);

void RegisterBlendExportCommands(CMainFrame& frame, CommandTable& table);
