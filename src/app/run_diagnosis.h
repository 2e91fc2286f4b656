#pragma once
// What the frame tells the user after a run about the feature points: the suspects of a run that
// failed (from the method's report), or of a completed run whose map folds or stretches badly
// near some feature points; on the console in one line, in a message box in plain words, and as
// red markers in both views until the next run or Clear.

#include <string>
#include <vector>

class CMainFrame;
class CrossParameterizationMethod;

struct RunDiagnosis {
    bool warning = false;       // a completed run whose map looks poor near some feature points
    std::vector<int> suspects;  // 1-based slots, most likely first, at most 6
    std::string advice;         // the message box's sentence; empty without suspects
};

// Looks at the run the method just made (the final result against model 2 when it mapped),
// tells the user and marks the suspects. Returns what it found.
RunDiagnosis DiagnoseRun(CMainFrame& frame, const CrossParameterizationMethod& method);

// Takes the red marks off both views (the caller redraws).
void ClearSuspectMarks(CMainFrame& frame);
// Marks the slots (1-based) red in both views.
void MarkSuspects(CMainFrame& frame, const std::vector<int>& slots);
