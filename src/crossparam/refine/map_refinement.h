#pragma once
// A stage after mapping that both methods call: it moves the images of model 1's nodes over
// model 2's surface so that the map folds nowhere and distorts less. Where the base domain
// twists the map, the discs of it that hold the twist are laid out again first (see RefineMap).
//
// Input: model 1 (S) whose nodes carry m_sourceCoord (own position) and m_mappedCoord (image on
// model 2, T); the triangles of S as it was read (what the final result is made of); the nodes
// whose images must stay where they are (the feature points). The images of the triangles'
// corners are moved, each in a chart of T around it (the tangent plane at its image), and put
// back on T with a nearest-point query that may not leave the neighbourhood:
//   1. untangling: a corner of a folded or collapsed image triangle goes to the middle of the
//      region where all its triangles face outwards, or towards the mean of its neighbours,
//      when that leaves fewer folds around it;
//   2. relaxing: every free corner takes gradient steps on the symmetric Dirichlet energy of
//      its triangles, with backtracking; a step is kept only when the energy goes down and no
//      triangle around it folds (or stands upright on T, which rounding could fold);
//   3. untangling again where folds are left;
//   4. tangles of several corners: the corners a few edges around the folds that are left move
//      together on an energy that is finite on folded triangles and falls as they unfold, and
//      the corners moved then relax as in 2.
// A triangle is folded when its normal faces against T's surface normal at the point of T
// nearest to its centre; where the centre is about as near to several parts of T (a sharp
// valley, a thin part), against any of theirs, since which one a judge of the written result
// takes is a matter of rounding.
// Nodes of S that are not corners of those triangles (points the paths inserted) follow the
// triangle they lie in. When the result has more folds than the input, or both a higher stretch
// and a higher energy, every image is put back and the result says so.

#include <array>
#include <vector>

class KMeshNode;
class KMeshPatch;
class SurfaceLocator;
struct BaseDomainNodes;

struct MapRefinementOptions {
    int maxSweeps = 150;  // relaxing sweeps over the corners (fewer once a sweep gains little)
    int maxUntangleRounds = 30;  // fewer once two rounds in a row mend nothing
    // Also refine from the feature-point warp (feature_warp.h) and keep the better of the two maps.
    bool warpStart = true;
};

// Figures of a map over triangles of S, measured as the final result is judged: folds against
// T's surface (counted as the stage counts them, above), L2 stretch and area-weighted symmetric
// Dirichlet energy with the images scaled to the total area of the source triangles.
struct MapFigures {
    int foldovers = 0;
    int degenerate = 0;  // image triangles of (almost) no area, not judged
    double stretch = 0.0;
    double symmetricDirichlet = 0.0;
};

struct MapRefinementResult {
    bool ran = false;        // the stage ran (false: switched off, or nothing to refine)
    bool keptInput = false;  // the result was not better, the input images were put back
    double seconds = 0.0;
    MapFigures before, after;  // after == before when the input was kept
    int movedNodes = 0;        // corners whose image moved (0 when the input was kept)
    int relaidDiscs = 0;       // discs of the base domain laid out again, in the kept map
    bool warpTried = false;    // a refinement from the feature-point warp ran beside the method's map
    bool warpKept = false;     // and its map is the result
};

// Measures the map m_sourceCoord -> m_mappedCoord over triangles against the surface of T.
MapFigures MeasureMap(const std::vector<std::array<KMeshNode*, 3>>& triangles, const KMeshPatch& meshT);

// The stage; see above. meshS's nodes that are not corners of triangles get images that follow
// them, except the fixed ones. locatorT: nearest-point queries over meshT as it is now, when an
// earlier stage built them (else the stage builds its own). domain: the base domain the map was
// made over, on meshS and meshT. When given, and discs of it around two feature points joined by
// a path have a real share of their area folded and hold most of the folded area, those discs
// are first laid out again on both models (disc_relayout.h), and the passes above start from
// there; that map stands when it is no worse than the input and no such disc is left, else the
// passes start from the input as it came.
// With options.warpStart, the passes also run from the feature-point warp (feature_warp.h) when
// that start is about as little stretched as the input and folds little, before the input's own
// passes; those give up once they plainly cannot come near the warp's map, and the warp's map is
// the result when it folds no more than the input's refined map and is about as good (stretch and
// energy at most 1 % higher).
// Nothing is printed.
MapRefinementResult RefineMap(KMeshPatch* meshS, KMeshPatch* meshT,
                              const std::vector<std::array<KMeshNode*, 3>>& triangles,
                              const std::vector<const KMeshNode*>& fixedNodes,
                              const MapRefinementOptions& options = {}, SurfaceLocator* locatorT = nullptr,
                              const BaseDomainNodes* domain = nullptr);
