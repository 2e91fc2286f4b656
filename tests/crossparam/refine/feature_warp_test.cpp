// The feature-point warp, and the refinement's second start from it: on a sphere and a twisted
// sphere of another tessellation, whose true map is the twist.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "crossparam/refine/feature_warp.h"
#include "crossparam/refine/map_refinement.h"
#include "mesh/mesh_patch.h"
#include "support/known_map_pair.h"
#include "wire/map_quality.h"

namespace {

using P = std::array<double, 3>;

// Deterministic points spread over [-1, 1]^3.
std::vector<P> Scatter(int count, unsigned seed) {
    std::vector<P> points;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return 2.0 * ((seed >> 8) / double(1u << 24)) - 1.0;
    };
    for (int i = 0; i < count; ++i) points.push_back({rnd(), rnd(), rnd()});
    return points;
}

// A turn about the x axis growing along it (about 70 degrees from end to end of the shape below).
P Twist(const P& p) {
    const double angle = 0.5 * p[0], c = std::cos(angle), s = std::sin(angle);
    return {p[0], c * p[1] - s * p[2], s * p[1] + c * p[2]};
}

double Distance(const P& a, const P& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

TEST(FeatureWarp, ReproducesAffineMapsAndHitsEveryCentre) {
    const std::vector<P> from = Scatter(12, 5u);
    auto affine = [](const P& p) {
        return P{0.5 + 1.1 * p[0] - 0.3 * p[1], -2.0 + 0.2 * p[0] + 0.9 * p[1] + 0.4 * p[2], 3.0 + 0.7 * p[2]};
    };
    for (const bool twisted : {false, true}) {
        SCOPED_TRACE(twisted ? "twist" : "affine map");
        std::vector<P> to;
        for (const P& p : from) to.push_back(twisted ? Twist(p) : affine(p));
        FeatureWarp warp;
        ASSERT_TRUE(warp.Fit(from, to));
        for (size_t i = 0; i < from.size(); ++i) EXPECT_LT(Distance(warp(from[i]), to[i]), 1e-9);
        if (twisted) continue;
        for (const P& p : Scatter(50, 9u)) EXPECT_LT(Distance(warp(p), affine(p)), 1e-9);
    }
}

TEST(FeatureWarp, RefusesTooFewFlatRepeatedOrUndefinedPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<P> flat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 3, 0}};
    std::vector<P> repeated = Scatter(6, 3u);
    repeated.push_back(repeated[2]);
    std::vector<P> undefined = Scatter(6, 4u);
    undefined[1][2] = nan;
    const std::vector<std::vector<P>> cases = {Scatter(3, 1u), flat, repeated, undefined};
    for (const auto& from : cases) {
        FeatureWarp warp;
        EXPECT_FALSE(warp.Fit(from, from));
        EXPECT_FALSE(warp.Fitted());
        EXPECT_EQ(warp(P{0.25, 0.5, 0.75}), (P{0.25, 0.5, 0.75}));
    }
}

// Model 1 a sphere drawn out along x and flattened along z, model 2 a finer one twisted about its
// long axis.
struct TwistedPair : KnownMapPair {
    TwistedPair() : KnownMapPair(Twist, {1.25, 1.0, 0.6}) {}

    // The images a map that knows nothing of the twist gives: each node's own position put on
    // model 2; the feature points stay on their partners.
    void MapUntwisted() {
        SurfaceLocator locator(t);
        for (size_t i = 12; i < nodes.size(); ++i) {
            double point[3], normal[3];
            locator.Nearest(nodes[i]->m_coord, point, normal);
            for (int c = 0; c < 3; ++c) nodes[i]->m_mappedCoord[c] = point[c];
        }
    }
};

TEST(FeatureWarpStart, TwistedPairIsRefinedFromTheWarpAndFollowsTheTruth) {
    MapRefinementOptions off;
    off.warpStart = false;
    TwistedPair plain;
    plain.MapUntwisted();
    const MapRefinementResult p = RefineMap(&plain.s, &plain.t, plain.triangles, plain.fixed, off);
    EXPECT_FALSE(p.warpTried);

    TwistedPair pair;
    pair.MapUntwisted();
    const double errorBefore = pair.MeanError();
    const MapRefinementResult r = RefineMap(&pair.s, &pair.t, pair.triangles, pair.fixed);
    ASSERT_TRUE(r.warpTried);
    EXPECT_TRUE(r.warpKept);
    EXPECT_FALSE(r.keptInput);
    EXPECT_EQ(r.after.foldovers, 0);
    EXPECT_EQ(MeasureMap(pair.triangles, pair.t).foldovers, 0);
    // The least distorted map is not the twist itself, but the warp's start lies much nearer to it
    // than the passes reach from the untwisted map.
    EXPECT_LT(pair.MeanError(), 0.7 * plain.MeanError());
    EXPECT_LT(pair.MeanError(), 0.3 * errorBefore);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(pair.Images()[i], pair.truth[i]);
}

// Where the feature points' partners make the warp no picture of model 2, it is not even refined,
// and the map is what the passes alone make of the method's: partners across the sphere (the warp
// turns the model inside out), and all of them on one spot (it squeezes the model to a point).
TEST(FeatureWarpStart, IsNotTriedWhereTheWarpFoldsOrFlattensTheModel) {
    for (const bool crowded : {false, true}) {
        SCOPED_TRACE(crowded ? "partners on one spot" : "partners across the sphere");
        std::vector<std::vector<P>> results;
        for (const bool warp : {false, true}) {
            TwistedPair pair;
            pair.MapUntwisted();
            for (int i = 0; i < 12; ++i) {
                const double* o = pair.nodes[i]->m_coord;
                int partner = 0;  // crowded: everyone's image on corner 0's partner
                double least = 0.0;
                for (int j = 0; j < 12 && !crowded; ++j) {
                    const double* q = pair.nodes[j]->m_coord;
                    const double dot = o[0] * q[0] / 1.5625 + o[1] * q[1] + o[2] * q[2] / 0.36;
                    if (dot < least) {
                        least = dot;
                        partner = j;
                    }
                }
                for (int c = 0; c < 3; ++c) pair.nodes[i]->m_mappedCoord[c] = pair.truth[partner][c];
            }
            MapRefinementOptions options;
            options.warpStart = warp;
            const MapRefinementResult r = RefineMap(&pair.s, &pair.t, pair.triangles, pair.fixed, options);
            EXPECT_FALSE(r.warpTried);
            EXPECT_FALSE(r.warpKept);
            results.push_back(pair.Images());
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

}  // namespace
