#pragma once
// View > Map distortion: model 1, and the faces of model 2 that receive its images, coloured by
// the L2 stretch of the map face by face (the colour map from 1 up to the map's 99th percentile,
// folded faces in their own colour), a legend of the scale in both views, and the stretch
// percentiles on the console. Off restores the patch colours.

class CMainFrame;
class CommandTable;

// Colours both models from the last run's map and shows the legends. False, changing nothing,
// with a status line saying why, when no run has mapped model 1.
bool ShowMapDistortion(CMainFrame& frame);
// Back to the normal drawing (also when nothing is shown); the caller redraws.
void HideMapDistortion(CMainFrame& frame);
// The display follows a new run: recoloured when the run mapped, else switched off.
void RefreshMapDistortion(CMainFrame& frame);

void RegisterDistortionCommands(CMainFrame& frame, CommandTable& table);
