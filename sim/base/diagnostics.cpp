#include "sim/base/diagnostics.h"

#include <cassert>
#include <deque>

namespace {

constexpr std::string_view kCut = "...";

// A line being made: the units of its start while they fit two thirds of the room, and then the
// last units, as many as could be kept at the end: a text of any length costs memory of the
// line's size only.
class LineParts {
 public:
  explicit LineParts(std::size_t most) : most_(most), headRoom_((most - kCut.size()) * 2 / 3) {
    assert(most >= kCut.size() && "a line has room for the cut at least");
  }

  void Add(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const TextUnit unit = MeasureTextUnit(text, at);
      if (tail_.empty() && head_.size() + unit.ShownLength() <= headRoom_) {
        AppendTextUnit(head_, text, at, unit);
      } else {
        tailStarts_.push_back(tail_.size());
        AppendTextUnit(tail_, text, at, unit);
        DropWhatNoEndNeeds();
      }
      at += unit.length;
    }
  }

  std::string Line() const {
    if (!dropped_ && head_.size() + tail_.size() <= most_) {
      return head_ + tail_;
    }
    // The end that fits after the start and the cut, from a unit's start.
    const std::size_t room = most_ - kCut.size() - head_.size();
    std::size_t from = tail_.size();
    for (auto start = tailStarts_.rbegin(); start != tailStarts_.rend() && tail_.size() - *start <= room; ++start) {
      from = *start;
    }
    return head_ + std::string(kCut) + tail_.substr(from);
  }

 private:
  // Keeps no more of the end than a line can show, once it holds twice that.
  void DropWhatNoEndNeeds() {
    if (tail_.size() <= 2 * most_) {
      return;
    }
    std::size_t cut = 0;
    while (!tailStarts_.empty() && tail_.size() - tailStarts_.front() > most_) {
      tailStarts_.pop_front();
    }
    cut = tailStarts_.empty() ? tail_.size() : tailStarts_.front();
    tail_.erase(0, cut);
    for (std::size_t& start : tailStarts_) {
      start -= cut;
    }
    dropped_ = true;
  }

  std::size_t most_;
  std::size_t headRoom_;
  std::string head_;
  std::string tail_;
  std::deque<std::size_t> tailStarts_;  ///< where each unit of tail_ starts
  bool dropped_ = false;
};

}  // namespace

std::string MessageLine(std::string_view prefix, std::string_view text, std::size_t most) {
  // Too long a line keeps its start, which says what it is about (the file, the option), in two
  // thirds of the room, then "...", then its end, what it came to, in the rest; each cut at a
  // unit's end.
  LineParts parts(most);
  parts.Add(prefix);
  parts.Add(text);
  return parts.Line();
}
