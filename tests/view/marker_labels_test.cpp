// Where the feature point numbers go: beside their markers, clear of every other marker and
// number when there is room.
#include <gtest/gtest.h>

#include "view/zolcore_renderer.h"

namespace {

using ZolcoreRenderer::LabelBox;

LabelBox Square(double x, double y, double r = 5) { return {x - r, y - r, x + r, y + r}; }

TEST(MarkerLabels, SitBesideTheirMarkersAndClearOfTheirNeighbours) {
    const struct {
        const char* name;
        std::vector<LabelBox> markers;
    } cases[] = {
        {"alone", {Square(100, 100)}},
        {"a row", {Square(100, 100), Square(112, 100), Square(124, 100)}},
        // The second marker sits where the first one's number would go first.
        {"crowded", {Square(100, 100), Square(112, 86), Square(88, 86)}},
        // Three corners of the first marker taken: its number goes to the fourth.
        {"a cluster", {Square(200, 200), Square(212, 190), Square(188, 190), Square(212, 212)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> widths(c.markers.size(), 20.0);
        const std::vector<LabelBox> labels = ZolcoreRenderer::PlaceMarkerLabels(c.markers, widths, 14.0);
        ASSERT_EQ(labels.size(), c.markers.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_DOUBLE_EQ(labels[i].x1 - labels[i].x0, 20.0);
            // Next to its own marker: within a few pixels of a corner.
            const LabelBox& m = c.markers[i];
            const double dx = std::max({labels[i].x0 - m.x1, m.x0 - labels[i].x1, 0.0});
            const double dy = std::max({labels[i].y0 - m.y1, m.y0 - labels[i].y1, 0.0});
            EXPECT_LE(dx, 3.0) << i;
            EXPECT_LE(dy, 3.0) << i;
            for (std::size_t j = 0; j < labels.size(); ++j) {
                EXPECT_FALSE(labels[i].Overlaps(c.markers[j])) << i << " over marker " << j;
                if (j != i) {
                    EXPECT_FALSE(labels[i].Overlaps(labels[j])) << i << " over number " << j;
                }
            }
        }
    }
    // With no free corner the number still goes to the upper right.
    const std::vector<LabelBox> boxed = {Square(100, 100), Square(100, 100, 40)};
    const auto labels = ZolcoreRenderer::PlaceMarkerLabels(boxed, {10.0, 10.0}, 14.0);
    EXPECT_GT(labels[0].x0, 100);
    EXPECT_LT(labels[0].y1, 100);
}

}  // namespace
