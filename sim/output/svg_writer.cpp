#include "sim/output/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"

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
    uMin = empty ? p.u : std::min(uMin, p.u);
    uMax = empty ? p.u : std::max(uMax, p.u);
    vMin = empty ? p.v : std::min(vMin, p.v);
    vMax = empty ? p.v : std::max(vMax, p.v);
    empty = false;
  }
  bool Contains(Point p) const { return p.u >= uMin && p.u <= uMax && p.v >= vMin && p.v <= vMax; }
  double USpan() const { return uMax - uMin; }
  double VSpan() const { return vMax - vMin; }
  /// Moves both sides on u out by du, both on v by dv.
  void Grow(double du, double dv) {
    uMin -= du;
    uMax += du;
    vMin -= dv;
    vMax += dv;
  }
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

// A number as a printf format writes it.
std::string Printed(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Num(double value) { return Printed("%.1f", value); }

std::string Label(double metres) { return Printed("%.3g", metres); }

// The markup characters, and the references that stand for them.
constexpr std::string_view kMarkup = "<>&\"'";
const char* const kMarkupReferences[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};

// Text for an SVG element or attribute: names and file names come from users and modules, so
// every markup character becomes a reference, and every byte XML cannot hold at all is written
// out visibly as \xNN, as a message shows it: control bytes (tabs and line ends too: labels are
// one line), bytes that start no valid UTF-8 sequence (overlong, surrogate, beyond U+10FFFF, cut
// short), and the bytes of the two non-characters U+FFFE and U+FFFF. XML holds the C1 controls:
// they stay as they are. The picture stays well-formed.
std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    TextUnit unit = MeasureTextUnit(text, at);
    const std::string_view character = text.substr(at, unit.length);
    if (unit.form == TextUnit::Form::C1Escape) {
      unit.form = TextUnit::Form::AsIs;
    } else if (character == "\uFFFE" || character == "\uFFFF") {
      unit = TextUnit{1, TextUnit::Form::ByteEscape};
    }
    const std::size_t markup = kMarkup.find(text[at]);
    if (markup != std::string_view::npos) {
      out += kMarkupReferences[markup];
    } else {
      AppendTextUnit(out, text, at, unit);
    }
    at += unit.length;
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

// A line from x1,y1 to x2,y2 (px) with these attributes besides.
void DrawLine(std::ostream& out, double x1, double y1, double x2, double y2, std::string_view attributes) {
  out << "<line x1=\"" << Num(x1) << "\" y1=\"" << Num(y1) << "\" x2=\"" << Num(x2) << "\" y2=\"" << Num(y2) << '"'
      << attributes << "/>\n";
}

// The part inside the plot of the segment between two global positions, if any.
void DrawClippedLine(std::ostream& out, const View& view, const VECTOR3& from, const VECTOR3& to,
                     std::string_view attributes) {
  Point a = view.Project(from);
  Point b = view.Project(to);
  if (Clip(view.box, a, b)) {
    DrawLine(out, view.Px(a.u), view.Py(a.v), view.Px(b.u), view.Py(b.v), attributes);
  }
}

// An arrowhead with its tip at x, y (px), pointing along dx, dy.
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

// Calls draw(at, label) for each grid line from low to high (plane coordinates), label its
// place in metres. Grid lines are at whole multiples of a nice step, counted in integers so that
// no rounding error accumulates along the axis; a bounded count, since far from the origin a
// tick number may be too large to count on by one.
template <class Draw>
void ForEachGridLine(double low, double high, double unit, const Draw& draw) {
  const double step = NiceStep(high - low);
  const double first = std::ceil(low / step);
  for (int k = 0; k < kMostGridLines && (first + k) * step <= high; ++k) {
    const double at = (first + k) * step;
    draw(at, Label(std::fabs(at) < step * 1e-9 ? 0.0 : at / unit));
  }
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
  const auto addTrack = [&](const SimObject& object) {
    for (const VECTOR3& p : tracks.Track(object.id)) {
      box.Add(view.Project(p));
    }
  };
  for (const SimObject* body : world.Bodies()) {
    addTrack(*body);
  }
  for (const SimObject* vessel : world.Vessels()) {
    if (!vessel->createdDuringRun) {
      addTrack(*vessel);
    }
  }
  if (box.empty) {
    box.Add(Point{0, 0});
  }
  // At least a metre, and at least what the coordinates' precision resolves: a world far from
  // the origin but small would otherwise have no width at all.
  const double span = std::max({box.USpan(), box.VSpan(), view.unit, largest * view.unit * 1e-9});
  // A margin all round, and one scale for both axes so that directions look as they are.
  const double margin = span * 0.08;
  box.Grow(margin, margin);
  view.scale = std::min((kPlotRight - kPlotLeft) / box.USpan(), (kPlotBottom - kPlotTop) / box.VSpan());
  box.Grow(((kPlotRight - kPlotLeft) / view.scale - box.USpan()) / 2,
           ((kPlotBottom - kPlotTop) / view.scale - box.VSpan()) / 2);
  view.box = box;
  return view;
}

void DrawAxes(std::ostream& out, const View& view) {
  out << "<rect x=\"" << kPlotLeft << "\" y=\"" << kPlotTop << "\" width=\"" << kPlotRight - kPlotLeft << "\" height=\""
      << kPlotBottom - kPlotTop << "\" fill=\"#fbfbfd\" stroke=\"#888\"/>\n";
  ForEachGridLine(view.box.uMin, view.box.uMax, view.unit, [&](double u, const std::string& label) {
    const std::string x = Num(view.Px(u));
    out << "<line x1=\"" << x << "\" y1=\"" << kPlotTop << "\" x2=\"" << x << "\" y2=\"" << kPlotBottom
        << "\" stroke=\"#e4e4ea\"/>\n";
    out << "<text x=\"" << x << "\" y=\"" << kPlotBottom + 18 << "\" text-anchor=\"middle\">" << label << "</text>\n";
  });
  ForEachGridLine(view.box.vMin, view.box.vMax, view.unit, [&](double v, const std::string& label) {
    const double y = view.Py(v);
    out << "<line x1=\"" << kPlotLeft << "\" y1=\"" << Num(y) << "\" x2=\"" << kPlotRight << "\" y2=\"" << Num(y)
        << "\" stroke=\"#e4e4ea\"/>\n";
    out << "<text x=\"" << kPlotLeft - 6 << "\" y=\"" << Num(y + 4) << "\" text-anchor=\"end\">" << label
        << "</text>\n";
  });
  out << "<text x=\"" << (kPlotLeft + kPlotRight) / 2 << "\" y=\"" << kPlotBottom + 42
      << "\" text-anchor=\"middle\" font-weight=\"bold\">" << kAxisNames[view.plane.horizontal]
      << " (global, metres)</text>\n";
  out << "<text transform=\"translate(28," << (kPlotTop + kPlotBottom) / 2
      << ") rotate(-90)\" text-anchor=\"middle\" font-weight=\"bold\">" << kAxisNames[view.plane.vertical]
      << " (global, metres)</text>\n";
}

// Bodies: their (straight) tracks thin and dashed, their last place a disc with its name.
void DrawBodies(std::ostream& out, const View& view, const World& world, const TrackRecorder& tracks) {
  for (const SimObject* body : world.Bodies()) {
    const std::vector<VECTOR3>& track = tracks.Track(body->id);
    if (track.empty()) {
      continue;
    }
    DrawClippedLine(out, view, track.front(), track.back(), " stroke=\"#999\" stroke-dasharray=\"4 3\"");
    const Point at = view.Project(track.back());
    if (view.box.Contains(at)) {
      const double x = view.Px(at.u);
      const double y = view.Py(at.v);
      out << "<circle cx=\"" << Num(x) << "\" cy=\"" << Num(y) << "\" r=\"" << (body->name == "Sun" ? 9 : 6)
          << "\" fill=\"" << BodyColour(*body) << "\" stroke=\"#333\"/>\n";
      out << "<text x=\"" << Num(x + 10) << "\" y=\"" << Num(y - 8) << "\">" << Escaped(body->name) << "</text>\n";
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
    DrawLine(out, x, y, ex, ey, std::string(" stroke=\"") + colour + "\" stroke-width=\"1.5\"");
    Arrow(out, ex, ey, ex - x, ey - y, colour);
  }
}

// A track that ends outside the plot: an arrow where it crosses the border for the last time,
// pointing the way it went, and the vessel's name.
void DrawExit(std::ostream& out, const View& view, const SimObject& vessel, const std::vector<VECTOR3>& track,
              const char* colour) {
  for (std::size_t k = track.size(); k-- > 1;) {
    const Point from = view.Project(track[k - 1]);
    const Point to = view.Project(track[k]);
    Point a = from;
    Point b = to;
    if (Clip(view.box, a, b)) {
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
      DrawClippedLine(out, view, track[k - 1], track[k], "");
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

// A line of the legend's text at x, y (px), with these attributes besides.
void LegendText(std::ostream& out, double x, double y, const std::string& text, std::string_view attributes = "") {
  out << "<text x=\"" << x << "\" y=\"" << y << '"' << attributes << '>' << text << "</text>\n";
}

void DrawLegend(std::ostream& out, const World& world) {
  const std::vector<SimObject*>& vessels = world.Vessels();
  double y = kPlotTop + 12;
  const double x = kPlotRight + 24;
  LegendText(out, x, y, "Legend", " font-weight=\"bold\"");
  y += 20;
  for (const SimObject* body : world.Bodies()) {
    out << "<circle cx=\"" << x + 8 << "\" cy=\"" << y - 4 << "\" r=\"5\" fill=\"" << BodyColour(*body)
        << "\" stroke=\"#333\"/>\n";
    LegendText(out, x + 22, y, Escaped(body->name) + " (body)");
    y += 18;
  }
  for (std::size_t i = 0; i < vessels.size() && i < kLegendVessels; ++i) {
    out << "<line x1=\"" << x << "\" y1=\"" << y - 4 << "\" x2=\"" << x + 16 << "\" y2=\"" << y - 4 << "\" stroke=\""
        << VesselColour(i) << "\" stroke-width=\"3\"/>\n";
    LegendText(out, x + 22, y,
               Escaped(vessels[i]->name) + " (" + Escaped(vessels[i]->className) + ")" +
                   (world.Focus() == vessels[i] ? ", focus" : ""));
    y += 18;
  }
  if (vessels.size() > kLegendVessels) {
    LegendText(out, x, y, "and " + CountOf(vessels.size() - kLegendVessels, "more vessel", "more vessels"));
    y += 18;
  }
  y += 10;
  const char* notes[] = {"square + arrow: a vessel's last place", "and the way its +z axis points",
                         "arrow at the border: the track", "leaves the plot that way",
                         "(extent: bodies and scenario vessels)"};
  for (const char* note : notes) {
    LegendText(out, x, y, note, " fill=\"#555\"");
    y += 16;
  }
}

void WriteSvg(std::ostream& out, const World& world, const TrackRecorder& tracks, PlotPlane plane,
              const std::string& title) {
  const View view = MakeView(world, tracks, plane);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "<text x=\"" << kPlotLeft << "\" y=\"32\" font-size=\"17\" font-weight=\"bold\">" << Escaped(title)
      << "</text>\n";
  DrawAxes(out, view);
  DrawBodies(out, view, world, tracks);
  DrawVessels(out, view, world, tracks);
  DrawLegend(out, world);
  out << "</svg>\n";
}

}  // namespace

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
