/*
 * Maps a two-letter, lower-case plane name to a pair of axis indices: "zx" gives horizontal 2 and
 * vertical 0.
 */
#include "sim/formats/plot_plane.h"

#include "sim/base/text_fields.h"

Result<PlotPlane> ParsePlotPlane(std::string_view name) {
  const auto axis = [](char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : -1; };
  const int h = name.size() == 2 ? axis(name[0]) : -1;
  const int v = name.size() == 2 ? axis(name[1]) : -1;
  if (h < 0 || v < 0 || h == v) {
    return Fail(Quoted(name) + " is not two different letters of x, y, z");
  }
  return PlotPlane{h, v};
}
