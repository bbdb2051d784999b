#include "sim/output/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "sim/base/number_format.h"

namespace {

constexpr double kWidth = 1000;
constexpr double kHeight = 720;
constexpr double kPlotLeft = 100;
constexpr double kPlotTop = 60;
constexpr double kPlotRight = 730;
constexpr double kPlotBottom = 640;
constexpr double kPointerLength = 36;  // px, the +z arrow at a vessel's last place
constexpr std::size_t kLegendVessels = 14;
constexpr int kMostGridLines = 40;  // per axis; a nice step gives about ten

const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

// A body's disc: the Sun's yellow, every other body's slate.
const char* BodyColour(const SimObject& body) { return body.name == "Sun" ? "#f4b400" : "#5f6b7a"; }

// The colour of the vessel at this index of the world's vessels, in the plot and the legend.
const char* VesselColour(std::size_t index) { return kPalette[index % std::size(kPalette)]; }

const char kAxisNames[] = {'x', 'y', 'z'};

double Component(const VECTOR3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

struct Point {
  double u;
  double v;
};

struct Box {
  double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
  bool empty = true;
  void Add(Point p) {
    if (empty) {
      uMin = uMax = p.u;
      vMin = vMax = p.v;
      empty = false;
      return;
    }
    uMin = std::min(uMin, p.u);
    uMax = std::max(uMax, p.u);
    vMin = std::min(vMin, p.v);
    vMax = std::max(vMax, p.v);
  }
  bool Contains(Point p) const { return p.u >= uMin && p.u <= uMax && p.v >= vMin && p.v <= vMax; }
};

// Maps plane coordinates to picture pixels at one scale on both axes. Plane coordinates are
// metres times unit, a power of two below 1 for worlds so large that the extent of the plot, or
// a difference of two places, would overflow in metres.
struct View {
  PlotPlane plane;
  Box box;
  double unit = 1;   // plane coordinate per metre
  double scale = 1;  // px per plane coordinate
  /// A global position in plane coordinates.
  Point Project(const VECTOR3& p) const {
    return Point{Component(p, plane.horizontal) * unit, Component(p, plane.vertical) * unit};
  }
  double Px(double u) const { return kPlotLeft + (u - box.uMin) * scale; }
  double Py(double v) const { return kPlotBottom - (v - box.vMin) * scale; }
};

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Label(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", metres);
  return text;
}

// The length of the UTF-8 character at text[at] if it is a printable one XML allows; 0 for a
// control byte (tabs and line ends too: labels are one line), a byte that starts no valid UTF-8 sequence (overlong,
// surrogate, beyond U+10FFFF, cut short) and the two non-characters U+FFFE and U+FFFF.
std::size_t XmlCharacterLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  }
  std::size_t length = 0;
  unsigned long code = 0;
  unsigned long least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  const bool allowed =
      code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
  return allowed ? length : 0;
}

// Text for an SVG element or attribute: names and file names come from users and modules, so
// every markup character becomes a reference, and every byte XML cannot hold at all (control
// bytes, bytes that are not UTF-8) is written out visibly as \xNN. The picture stays well-formed.
std::string Escaped(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default: {
        const std::size_t length = XmlCharacterLength(text, at);
        if (length == 0) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out.append(text, at, length);
          at += length;
          continue;
        }
      }
    }
    ++at;
  }
  return out;
}

// The part of segment a-b inside box (Liang-Barsky); false if none of it is.
bool Clip(const Box& box, Point& a, Point& b) {
  double t0 = 0, t1 = 1;
  const double du = b.u - a.u;
  const double dv = b.v - a.v;
  const double p[4] = {-du, du, -dv, dv};
  const double q[4] = {a.u - box.uMin, box.uMax - a.u, a.v - box.vMin, box.vMax - a.v};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) {
        return false;
      }
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) {
    return false;
  }
  const Point start{a.u + t0 * du, a.v + t0 * dv};
  const Point end{a.u + t1 * du, a.v + t1 * dv};
  a = start;
  b = end;
  return true;
}

void Arrow(std::ostream& out, double x, double y, double dx, double dy, const char* colour) {
  const double length = std::hypot(dx, dy);
  if (length == 0) {
    return;
  }
  const double ux = dx / length;
  const double uy = dy / length;
  const double size = 10;
  out << "<polygon fill=\"" << colour << "\" points=\"" << Num(x) << ',' << Num(y) << ' '
      << Num(x - size * ux + size * 0.45 * uy) << ',' << Num(y - size * uy - size * 0.45 * ux) << ' '
      << Num(x - size * ux - size * 0.45 * uy) << ',' << Num(y - size * uy + size * 0.45 * ux) << "\"/>\n";
}

double NiceStep(double span) {
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  return (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * power;
}

// The largest coordinate of any track point: what the plane's unit must keep in range.
double LargestCoordinate(const World& world, const TrackRecorder& tracks) {
  double largest = 0;
  for (const std::vector<SimObject*>* objects : {&world.Bodies(), &world.Vessels()}) {
    for (const SimObject* object : *objects) {
      for (const VECTOR3& p : tracks.Track(object->id)) {
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
      }
    }
  }
  return largest;
}

// Coordinates up to 2^1000 leave room for every sum and difference the plot makes of them.
constexpr int kLargestPlotExponent = 1000;

View MakeView(const World& world, const TrackRecorder& tracks, PlotPlane plane) {
  View view;
  view.plane = plane;
  const double largest = LargestCoordinate(world, tracks);
  if (largest > std::ldexp(1.0, kLargestPlotExponent)) {
    view.unit = std::ldexp(1.0, kLargestPlotExponent - std::ilogb(largest) - 1);
  }
  Box box;
  for (const SimObject* body : world.Bodies()) {
    for (const VECTOR3& p : tracks.Track(body->id)) {
      box.Add(view.Project(p));
    }
  }
  for (const SimObject* vessel : world.Vessels()) {
    if (!vessel->createdDuringRun) {
      for (const VECTOR3& p : tracks.Track(vessel->id)) {
        box.Add(view.Project(p));
      }
    }
  }
  if (box.empty) {
    box.Add(Point{0, 0});
  }
  double uSpan = box.uMax - box.uMin;
  double vSpan = box.vMax - box.vMin;
  // At least a metre, and at least what the coordinates' precision resolves: a world far from
  // the origin but small would otherwise have no width at all.
  const double span = std::max({uSpan, vSpan, view.unit, largest * view.unit * 1e-9});
  // A margin all round, and one scale for both axes so that directions look as they are.
  const double margin = span * 0.08;
  box.uMin -= margin;
  box.uMax += margin;
  box.vMin -= margin;
  box.vMax += margin;
  uSpan = box.uMax - box.uMin;
  vSpan = box.vMax - box.vMin;
  view.scale = std::min((kPlotRight - kPlotLeft) / uSpan, (kPlotBottom - kPlotTop) / vSpan);
  const double uExtra = (kPlotRight - kPlotLeft) / view.scale - uSpan;
  const double vExtra = (kPlotBottom - kPlotTop) / view.scale - vSpan;
  box.uMin -= uExtra / 2;
  box.uMax += uExtra / 2;
  box.vMin -= vExtra / 2;
  box.vMax += vExtra / 2;
  view.box = box;
  return view;
}

void DrawAxes(std::ostream& out, const View& view, PlotPlane plane) {
  out << "<rect x=\"" << kPlotLeft << "\" y=\"" << kPlotTop << "\" width=\"" << kPlotRight - kPlotLeft << "\" height=\""
      << kPlotBottom - kPlotTop << "\" fill=\"#fbfbfd\" stroke=\"#888\"/>\n";
  const Box& box = view.box;
  const double uStep = NiceStep(box.uMax - box.uMin);
  // Grid lines at whole multiples of the step, counted in integers so that no rounding error
  // accumulates along the axis; a bounded count, since far from the origin a tick number may
  // be too large to count on by one.
  const double uFirst = std::ceil(box.uMin / uStep);
  for (int k = 0; k < kMostGridLines && (uFirst + k) * uStep <= box.uMax; ++k) {
    const double u = (uFirst + k) * uStep;
    const double x = view.Px(u);
    out << "<line x1=\"" << Num(x) << "\" y1=\"" << kPlotTop << "\" x2=\"" << Num(x) << "\" y2=\"" << kPlotBottom
        << "\" stroke=\"#e4e4ea\"/>\n";
    out << "<text x=\"" << Num(x) << "\" y=\"" << kPlotBottom + 18 << "\" text-anchor=\"middle\">"
        << Label(std::fabs(u) < uStep * 1e-9 ? 0.0 : u / view.unit) << "</text>\n";
  }
  const double vStep = NiceStep(box.vMax - box.vMin);
  const double vFirst = std::ceil(box.vMin / vStep);
  for (int k = 0; k < kMostGridLines && (vFirst + k) * vStep <= box.vMax; ++k) {
    const double v = (vFirst + k) * vStep;
    const double y = view.Py(v);
    out << "<line x1=\"" << kPlotLeft << "\" y1=\"" << Num(y) << "\" x2=\"" << kPlotRight << "\" y2=\"" << Num(y)
        << "\" stroke=\"#e4e4ea\"/>\n";
    out << "<text x=\"" << kPlotLeft - 6 << "\" y=\"" << Num(y + 4) << "\" text-anchor=\"end\">"
        << Label(std::fabs(v) < vStep * 1e-9 ? 0.0 : v / view.unit) << "</text>\n";
  }
  out << "<text x=\"" << (kPlotLeft + kPlotRight) / 2 << "\" y=\"" << kPlotBottom + 42
      << "\" text-anchor=\"middle\" font-weight=\"bold\">" << kAxisNames[plane.horizontal]
      << " (global, metres)</text>\n";
  out << "<text transform=\"translate(28," << (kPlotTop + kPlotBottom) / 2
      << ") rotate(-90)\" text-anchor=\"middle\" font-weight=\"bold\">" << kAxisNames[plane.vertical]
      << " (global, metres)</text>\n";
}

// Bodies: their (straight) tracks thin and dashed, their last place a disc with its name.
void DrawBodies(std::ostream& out, const View& view, const World& world, const TrackRecorder& tracks) {
  for (const SimObject* body : world.Bodies()) {
    const std::vector<VECTOR3>& track = tracks.Track(body->id);
    if (track.empty()) {
      continue;
    }
    Point a = view.Project(track.front());
    Point b = view.Project(track.back());
    if (Clip(view.box, a, b)) {
      out << "<line x1=\"" << Num(view.Px(a.u)) << "\" y1=\"" << Num(view.Py(a.v)) << "\" x2=\"" << Num(view.Px(b.u))
          << "\" y2=\"" << Num(view.Py(b.v)) << "\" stroke=\"#999\" stroke-dasharray=\"4 3\"/>\n";
    }
    const Point at = view.Project(track.back());
    if (view.box.Contains(at)) {
      const bool sun = body->name == "Sun";
      out << "<circle cx=\"" << Num(view.Px(at.u)) << "\" cy=\"" << Num(view.Py(at.v)) << "\" r=\"" << (sun ? 9 : 6)
          << "\" fill=\"" << BodyColour(*body) << "\" stroke=\"#333\"/>\n";
      out << "<text x=\"" << Num(view.Px(at.u) + 10) << "\" y=\"" << Num(view.Py(at.v) - 8) << "\">"
          << Escaped(body->name) << "</text>\n";
    }
  }
}

// A vessel's last place inside the plot: a square, and an arrow the way its +z axis points.
void DrawPointer(std::ostream& out, const View& view, const SimObject& vessel, Point last, const char* colour) {
  const double x = view.Px(last.u);
  const double y = view.Py(last.v);
  out << "<rect x=\"" << Num(x - 4) << "\" y=\"" << Num(y - 4) << "\" width=\"8\" height=\"8\" fill=\"" << colour
      << "\"/>\n";
  const VECTOR3 axis{vessel.rotation.m13, vessel.rotation.m23, vessel.rotation.m33};
  const double du = Component(axis, view.plane.horizontal);
  const double dv = Component(axis, view.plane.vertical);
  const double inPlane = std::hypot(du, dv);
  if (inPlane > 1e-6) {
    const double ex = x + kPointerLength * du / inPlane;
    const double ey = y - kPointerLength * dv / inPlane;
    out << "<line x1=\"" << Num(x) << "\" y1=\"" << Num(y) << "\" x2=\"" << Num(ex) << "\" y2=\"" << Num(ey)
        << "\" stroke=\"" << colour << "\" stroke-width=\"1.5\"/>\n";
    Arrow(out, ex, ey, ex - x, ey - y, colour);
  }
}

// A track that ends outside the plot: an arrow where it crosses the border for the last time,
// pointing the way it went, and the vessel's name.
void DrawExit(std::ostream& out, const View& view, const SimObject& vessel, const std::vector<VECTOR3>& track,
              const char* colour) {
  for (std::size_t k = track.size(); k-- > 1;) {
    Point a = view.Project(track[k - 1]);
    Point b = view.Project(track[k]);
    if (Clip(view.box, a, b)) {
      const Point from = view.Project(track[k - 1]);
      const Point to = view.Project(track[k]);
      const double x = view.Px(b.u);
      const double y = view.Py(b.v);
      Arrow(out, x, y, (to.u - from.u), -(to.v - from.v), colour);
      // The label goes inside the plot, on the side away from the border it crosses.
      const bool nearRight = x > kPlotRight - 160;
      out << "<text x=\"" << Num(nearRight ? x - 14 : x + 14) << "\" y=\"" << Num(y < kPlotTop + 20 ? y + 18 : y - 8)
          << "\" text-anchor=\"" << (nearRight ? "end" : "start") << "\" fill=\"" << colour << "\">"
          << Escaped(vessel.name) << " leaves the plot</text>\n";
      return;
    }
  }
}

// Vessels: the track, clipped to the plot; an arrow where it leaves, or the +z arrow at its end.
void DrawVessels(std::ostream& out, const View& view, const World& world, const TrackRecorder& tracks) {
  const std::vector<SimObject*>& vessels = world.Vessels();
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    const SimObject& vessel = *vessels[i];
    const char* colour = VesselColour(i);
    const std::vector<VECTOR3>& track = tracks.Track(vessel.id);
    if (track.empty()) {
      continue;
    }
    out << "<g stroke=\"" << colour << "\" stroke-width=\"2\" fill=\"none\">\n";
    for (std::size_t k = 1; k < track.size(); ++k) {
      Point a = view.Project(track[k - 1]);
      Point b = view.Project(track[k]);
      if (Clip(view.box, a, b)) {
        out << "<line x1=\"" << Num(view.Px(a.u)) << "\" y1=\"" << Num(view.Py(a.v)) << "\" x2=\"" << Num(view.Px(b.u))
            << "\" y2=\"" << Num(view.Py(b.v)) << "\"/>\n";
      }
    }
    out << "</g>\n";
    const Point last = view.Project(track.back());
    if (view.box.Contains(last)) {
      DrawPointer(out, view, vessel, last, colour);
    } else {
      DrawExit(out, view, vessel, track, colour);
    }
  }
}

void DrawLegend(std::ostream& out, const World& world) {
  const std::vector<SimObject*>& vessels = world.Vessels();
  double y = kPlotTop + 12;
  const double x = kPlotRight + 24;
  out << "<text x=\"" << x << "\" y=\"" << y << "\" font-weight=\"bold\">Legend</text>\n";
  y += 20;
  for (const SimObject* body : world.Bodies()) {
    out << "<circle cx=\"" << x + 8 << "\" cy=\"" << y - 4 << "\" r=\"5\" fill=\"" << BodyColour(*body)
        << "\" stroke=\"#333\"/>\n";
    out << "<text x=\"" << x + 22 << "\" y=\"" << y << "\">" << Escaped(body->name) << " (body)</text>\n";
    y += 18;
  }
  for (std::size_t i = 0; i < vessels.size() && i < kLegendVessels; ++i) {
    const char* colour = VesselColour(i);
    out << "<line x1=\"" << x << "\" y1=\"" << y - 4 << "\" x2=\"" << x + 16 << "\" y2=\"" << y - 4 << "\" stroke=\""
        << colour << "\" stroke-width=\"3\"/>\n";
    out << "<text x=\"" << x + 22 << "\" y=\"" << y << "\">" << Escaped(vessels[i]->name) << " ("
        << Escaped(vessels[i]->className) << ")" << (world.Focus() == vessels[i] ? ", focus" : "") << "</text>\n";
    y += 18;
  }
  if (vessels.size() > kLegendVessels) {
    out << "<text x=\"" << x << "\" y=\"" << y << "\">and "
        << CountOf(vessels.size() - kLegendVessels, "more vessel", "more vessels") << "</text>\n";
    y += 18;
  }
  y += 10;
  const char* notes[] = {"square + arrow: a vessel's last place", "and the way its +z axis points",
                         "arrow at the border: the track", "leaves the plot that way",
                         "(extent: bodies and scenario vessels)"};
  for (const char* note : notes) {
    out << "<text x=\"" << x << "\" y=\"" << y << "\" fill=\"#555\">" << note << "</text>\n";
    y += 16;
  }
}

}  // namespace

void WriteSvg(std::ostream& out, const World& world, const TrackRecorder& tracks, PlotPlane plane,
              const std::string& title) {
  const View view = MakeView(world, tracks, plane);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "<text x=\"" << kPlotLeft << "\" y=\"32\" font-size=\"17\" font-weight=\"bold\">" << Escaped(title)
      << "</text>\n";
  DrawAxes(out, view, plane);
  DrawBodies(out, view, world, tracks);
  DrawVessels(out, view, world, tracks);
  DrawLegend(out, world);
  out << "</svg>\n";
}

SvgOutput::SvgOutput(std::ostream& out, const RunOutline& run) : out_(out), source_(run.source), tracks_(run.steps) {
  const auto plane = run.arguments.find("--plane");
  if (plane != run.arguments.end()) {
    // Checked when the command line was read.
    const Result<PlotPlane> parsed = ParsePlotPlane(plane->second);
    plane_ = parsed ? *parsed : PlotPlane{};
  }
}

void SvgOutput::Begin(const World& world) { tracks_.Record(world); }

void SvgOutput::ObserveStep(const World& world, const KeyEvent* /*keys*/, std::size_t /*keyCount*/) {
  tracks_.Record(world);
}

void SvgOutput::End(const FlightEnd& end) {
  const World& world = end.world;
  tracks_.Record(world, true);
  const std::string title = "corvane-sim: " + source_ + ", " + CountOf(world.StepsDone(), "step", "steps") +
                            " to t = " + ShortNumber(world.Time()) + " s";
  WriteSvg(out_, world, tracks_, plane_, title);
}
