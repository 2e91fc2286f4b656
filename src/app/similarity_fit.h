#pragma once
// The similarity transform (rotation, uniform scale, translation) that best maps one point set
// onto another in the least-squares sense, and its partial application for an animation.

#include <array>
#include <vector>

using Point3 = std::array<double, 3>;

// x -> scale R (x - from) + to, with R the rotation of the unit quaternion q = (w, x, y, z).
struct Similarity {
    double q[4] = {1, 0, 0, 0};
    double scale = 1.0;
    Point3 from = {0, 0, 0};  // centroid of the points it was fitted from
    Point3 to = {0, 0, 0};    // where that centroid goes

    Point3 Apply(const Point3& x) const;
    // The identity at t = 0 and this transform at t = 1: the rotation turns about its own axis by
    // t times its angle, the scale grows geometrically, the centroid moves on a straight line.
    Similarity Partial(double t) const;
};

// Minimises the sum of |T(from[i]) - to[i]|^2 over similarities T. False, out untouched, with
// fewer than three pairs, sets of different sizes, or source points that all coincide.
bool FitSimilarity(const std::vector<Point3>& from, const std::vector<Point3>& to, Similarity& out);
