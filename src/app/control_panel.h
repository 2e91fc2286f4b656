#pragma once
// What the control panel strip's controls do, without the widgets: deleting a feature point by
// its number, setting a view's marker size, and the 21-position blending slider.

#include <string>

class CMainFrame;

// Deletes feature point number `text` (1..70) of model 0 or 1. Empty text, text that is not a
// number and numbers outside 1..70 are ignored.
void ControlPanelDeleteFeaturePoint(CMainFrame& frame, const std::string& text, int model);

// Sets the marker size factor of the view of model 0 or 1 (markers are drawn 10 x size pixels
// wide). Fractions such as 1.5 are accepted; empty, non-numeric or non-positive sizes are ignored.
// Redraws only when the value changes; the view becomes the active pane in any case.
void SetPointSize(CMainFrame& frame, int model, double size);
void ControlPanelSetPointSize(CMainFrame& frame, const std::string& text, int model);

// Slider position 0..20 blends model 1 with t = position x 0.05.
void ControlPanelSlider(CMainFrame& frame, int position);
