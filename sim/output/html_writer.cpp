#include "sim/output/html_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/formats/key_codes.h"
#include "sim/output/view_page.h"

namespace {

// Room kept for the data's fixed text and numbers (field names, counts, the title's words)
// beside what is counted exactly: the page, the names, the source, the events and the steps.
constexpr std::size_t kFixedFieldBytes = 4096;
constexpr std::uint64_t kLargestEvery = std::uint64_t{1} << 62;

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// A number of the data; null for one that is not finite (a strict host lets none through, but
// JSON has no other way to hold one).
void AppendJsonNumber(std::string& out, double value) {
  if (std::isfinite(value)) {
    AppendNumber(out, value);
  } else {
    out += "null";
  }
}

std::size_t PiecesSize(TextPieces text) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.count; ++i) {
    size += text.pieces[i].size();
  }
  return size;
}

void WritePieces(std::ostream& out, TextPieces text) {
  for (std::size_t i = 0; i < text.count; ++i) {
    out << text.pieces[i];
  }
}

std::string JsonString(std::string_view text) {
  std::string json;
  AppendJsonString(json, text);
  return json;
}

// Begins one more entry of a list of entries, comma-separated, one a line.
void StartEntry(std::string& list) {
  if (!list.empty()) {
    list += ",\n";
  }
}

// The focus vessel's id; -1: none.
long long FocusId(const World& world) {
  return world.Focus() != nullptr ? static_cast<long long>(world.Focus()->id) : -1;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const TextUnit unit = MeasureTextUnit(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (unit.form == TextUnit::Form::ByteEscape && byte >= 0x20 && byte != 0x7F) {
      // A byte of no UTF-8 character: JSON has no way to hold it, so it becomes visible text.
      AppendEscape(out, "\\\\x%02X", byte);
    } else if (unit.form != TextUnit::Form::AsIs) {
      // A control character, C0, DEL or C1: kept, as a JSON escape; the view shows it visibly.
      const unsigned code = unit.length == 1 ? byte : ((byte & 0x1Fu) << 6) | (text[at + 1] & 0x3Fu);
      AppendEscape(out, "\\u%04x", code);
    } else if (unit.length == 1 && (byte == '"' || byte == '\\')) {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (unit.length == 1 && (byte == '<' || byte == '>' || byte == '&')) {
      AppendEscape(out, "\\u%04x", byte);
    } else if (text.compare(at, unit.length, "\u2028") == 0 || text.compare(at, unit.length, "\u2029") == 0) {
      AppendEscape(out, "\\u%04x", text[at + 2] == '\xA8' ? 0x2028u : 0x2029u);
    } else {
      out.append(text, at, unit.length);
    }
    at += unit.length;
  }
  out += '"';
}

Status CheckHtmlBudget(const std::string& value) {
  const Result<double> megabytes = ParseNumber(value);
  if (!megabytes || !(*megabytes >= 1) || *megabytes > 1e9) {
    return Fail("\"" + value + "\" is not a number of megabytes from 1 to 1e9");
  }
  return Ok();
}

HtmlOutput::HtmlOutput(std::ostream& out, const RunOutline& run)
    : out_(out),
      source_(run.source),
      stepLength_(run.stepLength),
      budget_(kDefaultHtmlBudgetBytes),
      page_(PiecesSize(ViewPageBeforeData()) + PiecesSize(ViewPageAfterData())),
      sourceBytes_(JsonString(source_).size()) {
  const auto budget = run.arguments.find("--html-budget");
  if (budget != run.arguments.end()) {
    const Result<double> megabytes = ParseNumber(budget->second);  // checked already
    if (megabytes) {
      budget_ = *megabytes * 1e6;
    }
  }
}

bool HtmlOutput::AddNewObjects(const World& world, std::uint64_t step) {
  const std::size_t count = world.Bodies().size() + world.Vessels().size();
  if (count == objectCount_) {
    return false;
  }
  // Objects are never removed during a flight; ids count bodies, then vessels, in creation order.
  const auto add = [&](const SimObject& object) {
    if (object.id < objectCount_) {
      return;
    }
    StartEntry(objects_);
    objects_ += "{\"id\":" + std::to_string(object.id) + ",\"name\":" + JsonString(object.name) +
                ",\"class\":" + JsonString(object.className);
    if (object.kind == ObjectKind::Body && object.radius > 0) {
      objects_ += ",\"radius\":";
      AppendJsonNumber(objects_, object.radius);
    }
    if (object.kind == ObjectKind::Vessel) {
      objects_ += ",\"reference\":" + JsonString(object.reference != nullptr ? object.reference->name : "-") +
                  (object.createdDuringRun ? ",\"inFlight\":true" : ",\"inFlight\":false") +
                  ",\"made\":" + std::to_string(step);
    }
    objects_ += '}';
  };
  for (const SimObject* body : world.Bodies()) {
    add(*body);
  }
  for (const SimObject* vessel : world.Vessels()) {
    add(*vessel);
  }
  objectCount_ = count;
  return true;
}

void HtmlOutput::AddEvent(std::uint64_t step, std::string_view kind, const std::string& detail) {
  StartEntry(events_);
  events_ += "{\"step\":" + std::to_string(step) + ",\"kind\":\"" + std::string(kind) + "\"," + detail + '}';
}

void HtmlOutput::Record(const World& world, bool always) {
  std::string text;
  text += '[';
  text += std::to_string(world.StepsDone());
  text += ',';
  AppendJsonNumber(text, world.Time());
  text += ',';
  text += std::to_string(FocusId(world));
  text += ',';
  text += std::to_string(objectCount_);
  for (const SimObject* body : world.Bodies()) {
    const VECTOR3 p = world.GlobalPosition(*body);
    for (double value : {p.x, p.y, p.z}) {
      text += ',';
      AppendJsonNumber(text, value);
    }
  }
  for (const SimObject* vessel : world.Vessels()) {
    const VECTOR3 p = world.GlobalPosition(*vessel);
    const MATRIX3& m = vessel->rotation;
    for (double value : {p.x, p.y, p.z, m.m13, m.m23, m.m33}) {
      text += ',';
      AppendJsonNumber(text, value);
    }
  }
  text += ']';
  frames_.push_back(Frame{world.StepsDone(), always, std::move(text)});
  Tally(frames_.back());
  Thin();
}

std::size_t HtmlOutput::Size() const {
  // The source stands in the data twice, in the title and on its own, each time escaped.
  return page_ + kFixedFieldBytes + objects_.size() + events_.size() + vessels_.size() + frameBytes_ + 2 * sourceBytes_;
}

void HtmlOutput::NoteFirstFlights(const World& world) {
  // The vessels that fly a step are the oldest ones: only those past the ones seen flying are new.
  for (std::size_t i = firstFlown_.size(); i < world.VesselsInLastStep(); ++i) {
    firstFlown_.push_back(world.StepsDone());
  }
}

void HtmlOutput::WriteVesselList(const World& world) {
  vessels_.clear();
  for (std::size_t i = 0; i < world.Vessels().size(); ++i) {
    const SimObject& vessel = *world.Vessels()[i];
    StartEntry(vessels_);
    vessels_ += "{\"id\":" + std::to_string(vessel.id) + ",\"firstFlown\":";
    vessels_ += i < firstFlown_.size() ? std::to_string(firstFlown_[i]) : std::string("null");
    vessels_ += ",\"lookedUp\":[";
    bool first = true;
    for (const std::string& name : world.NamesLookedUpBy(vessel)) {
      vessels_ += first ? "" : ",";
      AppendJsonString(vessels_, name);
      first = false;
    }
    vessels_ += "]}";
  }
}

void HtmlOutput::Tally(const Frame& frame) {
  frameBytes_ += frame.text.size() + 2;
  thinnable_ += frame.always ? 0 : 1;
}

void HtmlOutput::Thin() {
  while (static_cast<double>(Size()) > budget_ && every_ < kLargestEvery && thinnable_ > 0) {
    every_ *= 2;
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                 [&](const Frame& frame) { return !frame.always && frame.step % every_ != 0; }),
                  frames_.end());
    frameBytes_ = 0;
    thinnable_ = 0;
    for (const Frame& frame : frames_) {
      Tally(frame);
    }
  }
}

void HtmlOutput::Begin(const World& world) {
  startMjd_ = world.StartMjd();
  AddNewObjects(world, 0);
  focus_ = FocusId(world);
  Record(world, true);
}

void HtmlOutput::ObserveStep(const World& world, const KeyEvent* keys, std::size_t keyCount) {
  const std::uint64_t step = world.StepsDone();
  NoteFirstFlights(world);
  bool event = keyCount > 0;
  for (std::size_t i = 0; i < keyCount; ++i) {
    AddEvent(step, "key", "\"text\":" + JsonString(KeyName(keys[i].key) + (keys[i].down ? " down" : " up")));
  }
  const std::size_t known = objectCount_;
  if (AddNewObjects(world, step)) {
    for (const SimObject* vessel : world.Vessels()) {
      if (vessel->id >= known && vessel->createdDuringRun) {
        AddEvent(step, "launch", "\"object\":" + std::to_string(vessel->id));
        event = true;
      }
    }
  }
  const long long focus = FocusId(world);
  if (focus != focus_) {
    AddEvent(step, "focus", "\"object\":" + std::to_string(focus));
    focus_ = focus;
    event = true;
  }
  if (event || step % every_ == 0) {
    Record(world, event);
  }
}

void HtmlOutput::End(const FlightEnd& end) {
  const World& world = end.world;
  AddNewObjects(world, world.StepsDone());
  if (frames_.empty() || frames_.back().step != world.StepsDone()) {
    Record(world, true);
  } else if (!frames_.back().always) {
    frames_.back().always = true;
    --thinnable_;
  }
  WriteVesselList(world);
  Thin();

  const std::uint64_t recorded = world.StepsDone() + 1;
  std::string head = "{\"format\":" + std::to_string(ViewDataFormat());
  // Appends the field's name to head, for its value to follow.
  const auto field = [&head](const char* name) -> std::string& {
    return head.append(",\n\"").append(name).append("\":");
  };
  AppendJsonString(field("title"), "corvane-sim: " + source_ + ", " + std::to_string(world.StepsDone()) +
                                       " steps to t = " + ShortNumber(world.Time()) + " s");
  AppendJsonString(field("source"), source_);
  AppendJsonNumber(field("startMjd"), startMjd_);
  AppendJsonNumber(field("stepLength"), stepLength_);
  field("stepsFlown") += std::to_string(world.StepsDone());
  field("stepsRecorded") += std::to_string(recorded);
  field("budgetBytes") += std::to_string(static_cast<std::uint64_t>(budget_));
  field("thinned") += frames_.size() < recorded ? "true" : "false";
  field("every") += std::to_string(every_);
  // The steps always kept may alone need more than the budget: they are written all the same,
  // and the page says by how much.
  field("sizeBytes") += std::to_string(Size());
  head += ",\n\"objects\":[\n";

  WritePieces(out_, ViewPageBeforeData());
  out_ << head << objects_ << "],\n\"vessels\":[\n"
       << vessels_ << "],\n\"events\":[\n"
       << events_ << "],\n\"frames\":[\n";
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    out_ << frames_[i].text << (i + 1 < frames_.size() ? ",\n" : "\n");
  }
  out_ << "]}";
  WritePieces(out_, ViewPageAfterData());
}

std::vector<std::uint64_t> HtmlOutput::KeptSteps() const {
  std::vector<std::uint64_t> steps;
  steps.reserve(frames_.size());
  for (const Frame& frame : frames_) {
    steps.push_back(frame.step);
  }
  return steps;
}
