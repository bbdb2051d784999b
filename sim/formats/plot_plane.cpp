#include "sim/formats/plot_plane.h"

std::optional<PlotPlane> ParsePlotPlane(std::string_view name) {
  if (name.size() != 2) {
    return std::nullopt;
  }
  const auto axis = [](char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : -1; };
  const int h = axis(name[0]);
  const int v = axis(name[1]);
  if (h < 0 || v < 0 || h == v) {
    return std::nullopt;
  }
  return PlotPlane{h, v};
}
