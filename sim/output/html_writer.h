// The 3-D view of a flight: one self-contained HTML file (option --html) that a browser shows
// from disk, with no network. It is the page of viewer/ (compiled in, view_page.h) with the
// flight's data in it as JSON: every object's name and class, the key events, launches and
// focus changes, and per kept step every object's global position (m) and each vessel's +z
// axis (global, unit), numbers in shortest round-trip form. viewer/view.js reads the format.
//
// The file's size is bounded: when the steps would make it larger than the budget (option
// --html-budget, default 20 MB), steps are thinned to every 2nd, 4th, ... one; the first and
// the last step and every step with an event are always kept, and the page says it is thinned
// (or, should those alone need more than the budget, that they do).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/output/output.h"

/// The budget (bytes) when --html-budget is not given.
constexpr double kDefaultHtmlBudgetBytes = 20e6;

/// Appends text as a JSON string literal that can stand in an HTML <script> element: quotes,
/// backslashes and control characters escaped, and <, > and & too, so that no "</script>" or
/// "<!--" can appear; a byte that starts no valid UTF-8 sequence is written as the text \xNN.
void AppendJsonString(std::string& out, std::string_view text);

/// Whether an --html-budget value can be used (a number of megabytes, at least 1); fails with why not.
[[nodiscard]] Status CheckHtmlBudget(const std::string& value);

class HtmlOutput : public Output {
 public:
  /// Writes to out, which must outlive the output; the budget is --html-budget's, if given.
  HtmlOutput(std::ostream& out, const RunOutline& run);

  void Begin(const World& world) override;
  void ObserveStep(const World& world, const KeyEvent* keys, std::size_t keyCount) override;
  /// Writes the page. Should the steps always kept alone need more than the budget, they are
  /// written all the same, and the page says so.
  void End(const FlightEnd& end) override;

  /// The steps kept so far, oldest first (for tests and the benchmark).
  std::vector<std::uint64_t> KeptSteps() const;

 private:
  struct Frame {
    std::uint64_t step;
    bool always;       ///< first, last, or a step with an event: never thinned out
    std::string text;  ///< its JSON array
  };

  /// Adds the objects made since the last call to the object list, as made in step; true if
  /// there were any.
  bool AddNewObjects(const World& world, std::uint64_t step);
  void AddEvent(std::uint64_t step, std::string_view kind, const std::string& detail);
  void Record(const World& world, bool always);
  /// Notes the vessels that flew a step for the first time.
  void NoteFirstFlights(const World& world);
  /// The vessels' list: for each one the step it first flew and the names it looked up.
  void WriteVesselList(const World& world);
  std::size_t Size() const;
  /// Drops every other thinnable step, again and again, until the file fits the budget or
  /// only steps that are always kept are left.
  void Thin();

  std::ostream& out_;
  std::string source_;
  double stepLength_;
  double budget_;            ///< bytes
  std::size_t page_;         ///< bytes of the page around the data
  std::size_t sourceBytes_;  ///< bytes of the source's name as a JSON string, escapes and all
  std::uint64_t every_ = 1;  ///< the steps kept besides those always kept: multiples of this
  std::size_t objectCount_ = 0;
  long long focus_ = -1;  ///< the focus vessel's id after the last step seen; -1: none
  std::string objects_;   ///< the object list's JSON entries, comma-separated
  std::string events_;    ///< the event list's JSON entries, comma-separated
  std::vector<Frame> frames_;
  std::size_t frameBytes_ = 0;  ///< of frames_' texts, separators included
  double startMjd_ = 0;         ///< the modified Julian date at time 0
  /// Per vessel that has flown a step, oldest first: the step its after-step callback first ran in.
  std::vector<std::uint64_t> firstFlown_;
  std::string vessels_;        ///< at the end: each vessel's lookups and first step flown, as JSON
  std::size_t thinnable_ = 0;  ///< frames_ not always kept
};
