#include "sim/output/output_kinds.h"

#include <cassert>

#include "sim/base/user_error.h"
#include "sim/formats/plot_plane.h"
#include "sim/output/csv_writer.h"
#include "sim/output/html_writer.h"
#include "sim/output/scenario_writer.h"
#include "sim/output/svg_writer.h"
#include "sim/platform/pending_file.h"

namespace {

// Where the help text of an option starts: after "  --name VALUE" and at least two spaces.
constexpr std::size_t kHelpColumn = 18;

Status CheckPlotPlane(const std::string& value) {
  const Result<PlotPlane> plane = ParsePlotPlane(value);
  return plane ? Ok() : plane.problem();
}

// The rows: {the file's option, its value, its help}, its settings, whether it needs the
// vessels' saved states, how it is opened.
std::vector<OutputKind> MakeKinds() {
  return {
      {{"--csv", "FILE", "write every object's state after every step as CSV", nullptr},
       {},
       false,
       OpenOutput<CsvWriter>},
      {{"--svg", "FILE", "draw the bodies, the tracks and the pointing directions as SVG", nullptr},
       {{"--plane", "AB", "the SVG's plane: two of x, y, z, horizontal first (default: xz)", CheckPlotPlane}},
       false,
       OpenOutput<SvgOutput>},
      {{"--save", "FILE", "write the final state as a scenario that loads back to it", nullptr},
       {},
       true,
       OpenOutput<SavedScenarioOutput>},
      {{"--html", "FILE", "write the flight as one HTML file that shows it in 3-D in a browser, from disk", nullptr},
       {{"--html-budget", "MB",
         "the HTML file's size budget in megabytes (default: 20); a longer flight\nis thinned to fit it",
         CheckHtmlBudget}},
       false,
       OpenOutput<HtmlOutput>},
  };
}

void AppendHelp(std::string& out, const OutputOption& option) {
  const std::string head = std::string("  ") + option.name + " " + option.valueName;
  out += head;
  if (head.size() + 2 <= kHelpColumn) {
    out.append(kHelpColumn - head.size(), ' ');
  } else {
    out += '\n';
    out.append(kHelpColumn, ' ');
  }
  for (const char* c = option.help; *c != '\0'; ++c) {
    out += *c;
    if (*c == '\n') {
      out.append(kHelpColumn, ' ');
    }
  }
  out += '\n';
}

}  // namespace

const std::vector<OutputKind>& OutputKinds() {
  static const std::vector<OutputKind> kKinds = MakeKinds();
  return kKinds;
}

const OutputOption* FindOutputOption(std::string_view name) {
  for (const OutputKind& kind : OutputKinds()) {
    if (name == kind.file.name) {
      return &kind.file;
    }
    for (const OutputOption& setting : kind.settings) {
      if (name == setting.name) {
        return &setting;
      }
    }
  }
  return nullptr;
}

std::string OutputOptionsHelp() {
  std::string out;
  for (const OutputKind& kind : OutputKinds()) {
    AppendHelp(out, kind.file);
    for (const OutputOption& setting : kind.settings) {
      AppendHelp(out, setting);
    }
  }
  return out;
}

// The analyzer loses track of make_unique's result when a later constructor throws.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
RunOutputs::RunOutputs(const RunOutline& run) {
  // Opened before the flight, so that an unwritable file stops the run before it starts.
  for (const OutputKind& kind : OutputKinds()) {
    const auto path = run.arguments.find(kind.file.name);
    if (path == run.arguments.end()) {
      continue;
    }
    Opened opened{&kind, std::make_unique<OutputFile>(path->second, kind.file.name), nullptr};
    // Two outputs written to one file would overwrite each other: refused before anything is
    // written, by where each name leads as it will be written.
    for (const Opened& earlier : opened_) {
      if (earlier.file->SameFileAs(*opened.file)) {
        throw UserError("options " + earlier.file->Named() + " and " + opened.file->Named() +
                        " name one file; each output needs a file of its own");
      }
    }
    opened.output = kind.open(opened.file->Stream(), run);
    opened_.push_back(std::move(opened));
  }
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

bool RunOutputs::NeedVesselStates() const {
  for (const Opened& opened : opened_) {
    if (opened.kind->needsVesselStates) {
      return true;
    }
  }
  return false;
}

void RunOutputs::Begin(const World& world) {
  assert(stage_ == Stage::Opened && "the outputs see the world before the first step once");
  stage_ = Stage::Begun;
  for (Opened& opened : opened_) {
    opened.output->Begin(world);
  }
}

void RunOutputs::ObserveStep(const World& world, const KeyEvent* keys, std::size_t keyCount) {
  assert(stage_ == Stage::Begun && "the outputs see the steps between Begin and End");
  for (Opened& opened : opened_) {
    opened.output->ObserveStep(world, keys, keyCount);
  }
}

void RunOutputs::End(const FlightEnd& end) {
  assert(stage_ == Stage::Begun && "the outputs write their ends once, after Begin");
  assert((!NeedVesselStates() || end.world.Vessels().empty() || !end.vesselStates.empty()) &&
         "the vessels' saved states, where an output writes them");
  stage_ = Stage::Ended;
  for (Opened& opened : opened_) {
    opened.output->End(end);
  }
}

void RunOutputs::Commit() {
  assert(stage_ == Stage::Ended && "the outputs are put in place once, after End");
  stage_ = Stage::Committed;
  // A write that failed in flight is the first failure, whichever file would be finished first.
  for (Opened& opened : opened_) {
    if (opened.file->WriteFailed()) {
      opened.file->Finish();
    }
  }
  for (Opened& opened : opened_) {
    opened.file->Finish();
  }
  {
    const HeldSignals held;
    std::string replaced;
    for (Opened& opened : opened_) {
      if (const Status placed = opened.file->Place(); !placed) {
        throw UserError("option " + opened.file->Named() + ": " + placed.error() +
                        (replaced.empty() ? "; no output was replaced" : "; already replaced: " + replaced));
      }
      replaced += (replaced.empty() ? "" : ", ") + opened.file->Named();
    }
  }
  for (Opened& opened : opened_) {
    opened.file->Settle();
  }
}
