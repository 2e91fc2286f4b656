#pragma once
// Cross-Parameterization > Check feature points: before any run, what is wrong with the two
// feature point tables (see CheckFeaturePointSlots), and whether the base domain of a method
// closes on them, built alone on copies of the two models so that the models, the views and the
// methods' results stay as they are. Suspects are named and marked as after a run.

#include <string>
#include <vector>

#include "crossparam/common/feature_point_check.h"

class CMainFrame;
class CommandTable;

struct FeaturePointCheck {
    std::vector<FeaturePointFinding> findings;
    // Per method checked: its name, whether its base domain closed, and why not.
    struct BaseDomain {
        std::string method;
        bool closed = false;
        std::string failure;
    };
    std::vector<BaseDomain> baseDomains;
    std::vector<int> suspects;  // 1-based slots, most likely first, at most 6
    bool ready = false;         // two models and feature points to check

    // No blocking finding and every base domain built closed.
    bool WouldComplete() const;
};

// Checks for the methods named ("original", "clustering"; the base domain is skipped when a
// finding blocks the run), prints the findings and a verdict, shows them in a message box and
// marks the suspects red in both views.
FeaturePointCheck CheckFeaturePoints(CMainFrame& frame, const std::vector<std::string>& methods);

void RegisterFeaturePointCheckCommands(CMainFrame& frame, CommandTable& table);
