/*
 * Turns the control panel's text and slider input into frame calls: text is parsed with atoi or
 * atof, checked, and then handed to the frame under a wait cursor, while a slider position becomes
 * a blend factor.
 */
#include "app/control_panel.h"

#include <cmath>
#include <cstdlib>

#include "app/blend.h"
#include "app/main_frame.h"

void ControlPanelDeleteFeaturePoint(CMainFrame& frame, const std::string& text, int model) {
    if (text.empty()) return;
    // atoi reads only the leading digits, so "12x" deletes point 12 and "x12" gives 0.
    const int number = std::atoi(text.c_str());
    // The table has 70 slots; anything else (0 for non-numeric text) means nothing.
    if (number < 1 || number > kFeatureSlotNum) return;
    WaitCursor wait(frame.GetHost());
    frame.DeleteFeaturePoint(number, model);
}

void SetPointSize(CMainFrame& frame, int model, double size) {
    CZolcoreView& view = frame.View(model);
    // NaN, infinity, zero, negative and unchanged sizes all fail here, so nothing is stored or
    // redrawn for them.
    if (std::isfinite(size) && size > 0 && size != view.m_pointSize) {
        view.m_pointSize = size;
        view.Refresh();
    }
    // Any model number other than 1 activates view 0.
    frame.ActivateView(model == 1 ? 1 : 0);
}

void ControlPanelSetPointSize(CMainFrame& frame, const std::string& text, int model) {
    if (text.empty()) return;
    WaitCursor wait(frame.GetHost());
    SetPointSize(frame, model, std::atof(text.c_str()));
}

void ControlPanelSlider(CMainFrame& frame, int position) {
    // Position 10 gives t = 0.5 and position 20 gives t = 1.0; a false result from BlendModel is
    // shown as a status line.
    if (!BlendModel(frame, position * 0.05)) frame.ShowStatus("Run a method first");
}
