#pragma once
// A start for the refinement that owes nothing to the base domain.
//
// Where model 2 is model 1 posed, bent or twisted, the shortest paths of the two models need not
// be images of each other, and a map made patch by patch over them can settle in a state that
// relaxing the images cannot leave (a limb turned against its partner with no fold to show for
// it). A smooth warp of space through the feature points sees none of that: model 1 bent along a
// thin-plate spline (with its affine part) that sends each feature point of model 1 onto its
// partner lands near where the pose put every other point, and the nearest point of model 2 is
// then a start whose refinement the stage can weigh against the method's own map.

#include <array>
#include <vector>

class KMeshNode;
class KMeshPatch;
class SurfaceLocator;

class FeatureWarp {
public:
    // Fits the warp sending from[i] to to[i]. False (nothing fitted) with fewer than four pairs,
    // pairs that lie in a plane or repeat a point, or anything not finite.
    bool Fit(const std::vector<std::array<double, 3>>& from, const std::vector<std::array<double, 3>>& to);
    bool Fitted() const { return !m_centres.empty(); }
    // The warped point (p itself when nothing is fitted).
    std::array<double, 3> operator()(const std::array<double, 3>& p) const;

private:
    std::array<double, 3> m_offset{0, 0, 0};
    double m_scale = 1.0;  // positions are taken relative to m_offset, times m_scale
    std::vector<std::array<double, 3>> m_centres;
    std::vector<std::array<double, 3>> m_weights;  // one per centre
    std::array<std::array<double, 3>, 4> m_affine{};  // constant, then x, y, z coefficients
};

// Fits the warp through the feature points' pairs m_sourceCoord -> m_mappedCoord of fixedNodes
// (each node once); false as FeatureWarp::Fit.
bool FitThroughFeaturePoints(const std::vector<const KMeshNode*>& fixedNodes, FeatureWarp& warp);

// Gives every node of meshS (its own position in m_sourceCoord) the point of T nearest to its
// warped position; fixedNodes keep their images. False, with nothing changed, when the warp is not
// fitted or a node finds no point on T.
bool StartFromFeatureWarp(KMeshPatch* meshS, const std::vector<const KMeshNode*>& fixedNodes,
                          const FeatureWarp& warp, SurfaceLocator& locatorT);
