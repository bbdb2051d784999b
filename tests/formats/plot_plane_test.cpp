// The picture's plane as the command line names it.
#include "sim/formats/plot_plane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds ParsePlotPlane all six ordered pairs of different axes, then names it must refuse with an
// error quoting them.
TEST(PlotPlaneTest, TwoDifferentAxesHorizontalFirst) {
  struct Name {
    const char* name;
    bool valid;
    int horizontal;
    int vertical;
  };
  // Axes count x 0, y 1, z 2, so "zx" is horizontal 2, vertical 0. The zeros in refused rows are
  // fillers and are not compared.
  const Name names[] = {
      {"xz", true, 0, 2}, {"zx", true, 2, 0},   {"xy", true, 0, 1},  {"yz", true, 1, 2},
      {"zy", true, 2, 1}, {"yx", true, 1, 0},   {"XZ", false, 0, 0}, {"xx", false, 0, 0},
      {"x", false, 0, 0}, {"xyz", false, 0, 0}, {"", false, 0, 0},   {"ab", false, 0, 0},
  };
  for (const Name& name : names) {
    const Result<PlotPlane> plane = ParsePlotPlane(name.name);
    // Must stop here on a mismatch, or a wrongly accepted name would be compared with the fillers.
    ASSERT_EQ(plane.has_value(), name.valid) << '"' << name.name << '"';
    if (plane) {
      EXPECT_EQ(plane->horizontal, name.horizontal) << name.name;
      EXPECT_EQ(plane->vertical, name.vertical) << name.name;
    } else {
      EXPECT_EQ(plane.error(), "\"" + std::string(name.name) + "\" is not two different letters of x, y, z");
    }
  }
}

}  // namespace
