#pragma once
// Parameterization of one patch of the clustering method: the patch's corners (3 or 4, in
// m_cornerNodeList order) become a plane polygon whose sides have the lengths of the patch's
// boundary curves; the corner angles measured on the surface are corrected by the smallest
// change that closes the polygon, the interior is solved by the progressive parameterization,
// and the parameters are shifted so that u starts at the given offset and v has mean 0.

#include <vector>

#include "kernel/zol_object_list.h"

class WirePatch;

class LinearWireParameterization {
public:
    virtual ~LinearWireParameterization() = default;

    // Writes m_param of the patch's nodes and the per-corner parameters of its faces. False when
    // a side has no curve (the measured angles are then used unchanged) or the solver reported a
    // problem.
    bool Parameterize(WirePatch* patch, double uOffset);

    // Corrects the interior angles of a polygon with the given side lengths (side k joins corner
    // k and k + 1) so that its turning angles add up to a full turn and its sides close, in at
    // most 10 rounds of the smallest change. False when a length is negative or the solve fails.
    static bool CorrectCornerAngles(std::vector<double>& angles, const std::vector<double>& lengths);

    ZolObList m_cornerList;  // the current patch's corner wire nodes, in corner order
};
