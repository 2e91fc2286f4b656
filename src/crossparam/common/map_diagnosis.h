#pragma once
// Where a map is poor and which feature points it points at: per-face L2 stretch and folds of a
// final result, their percentiles, and the feature points ranked by the folded and most
// stretched faces around them. Also the plain sentences that name suspect feature points.

#include <string>
#include <utility>
#include <vector>

class KMeshPatch;

// Per-face distortion of a map given as a mesh whose nodes carry m_sourceCoord (the surface as
// loaded) and m_coord = m_mappedCoord (the image on target).
struct MapDistortion {
    std::vector<double> stretch;  // per face in face-list order: L2 stretch, 0 for a face not counted
    std::vector<char> folded;     // per face: 1 when its image faces against target
    int counted = 0;              // faces with a stretch value
    int foldedFaces = 0;
    double p50 = 0, p90 = 0, p99 = 0, max = 0;  // over the counted faces, by face count
};

MapDistortion MeasureMapDistortion(const KMeshPatch& result, const KMeshPatch& target);

// "Map distortion: L2 stretch p50 1.02, p90 1.31, p99 2.4, max 9.1; 4 folded faces"
std::string DescribeMapDistortion(const MapDistortion& d);

// A feature point's share of a poor map.
struct FeaturePointBlame {
    int slot = -1;       // 0-based
    int faces = 0;       // faces nearer to it than to any other feature point (over the surface)
    int folded = 0;      // of those, folded
    int stretched = 0;   // of those, stretched above kStretchedFace times the median
    double score = 0.0;  // folded + stretched, weighted as in RankFeaturePoints
};

// A face counts as badly stretched above this many times the map's median stretch.
constexpr double kStretchedFace = 3.0;
// A completed map is suspect when a feature point has at least kSuspectFolds folded faces among
// those nearest to it, making at least kSuspectFoldShare of them (a local twist: sound maps of
// hard pairs fold in ones and twos, or thinly over large regions), or when the map as a whole
// stretches badly: a tenth of its faces above kSuspectStretchP90.
constexpr int kSuspectFolds = 5;
constexpr double kSuspectFoldShare = 0.05;
constexpr double kSuspectStretchP90 = 2.0;

// Feature points of result (slot, 0-based node number in result's node list), each blamed for
// the faces nearest to it over result's surface as loaded (m_sourceCoord). Sorted worst first.
std::vector<FeaturePointBlame> RankFeaturePoints(const KMeshPatch& result, const MapDistortion& d,
                                                 const std::vector<std::pair<int, int>>& featureNodes);

// The suspects of a map (0-based slots, at most 6, empty for a map that looks sound): when the
// thresholds above say the map is poor, the points that pass the local test first, then the
// other points with folded or stretched faces, worst first.
std::vector<int> SuspectSlots(const std::vector<FeaturePointBlame>& ranked, const MapDistortion& d);

// Slots (0-based) as a phrase: "3", "3 and 4", "3, 4 and 7".
std::string SlotList(const std::vector<int>& slots);
