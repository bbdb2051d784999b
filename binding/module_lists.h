// The two lists a module in Microsoft's ABI carries about its host functions, each in a section
// of its own, read the same way by the module's start-up (in its own image) and by a host
// before it loads the module (in the file):
//
//  - ".hostfns", what the module needs: a 32-bit count, least significant byte first, then that
//    many decorated names, each ended by a NUL, then an empty name. The count guards the list:
//    a list cut short (an empty name among the first count) or overrun is refused, never taken
//    in part. Zeros may follow (the section's padding).
//  - ".hostcnt", the count of names the module was built with (32 bits, least significant byte
//    first; zeros may follow): the number of its import slots. A list of another count, or a
//    module with one of the two sections and not the other (a section renamed), is refused by
//    the start-up, and so by a host that reads the file, which sees the same two sections.
//  - ".hostopt", the optional ones: entries of a C++ name and a sentence on what the module does
//    without that function, each ended by a NUL, zeros between entries.
#pragma once

#include <cstddef>

#include "binding/text.h"

namespace binding {

enum class ListProblem : unsigned char {
  None,
  NoCount,        ///< fewer than 4 bytes
  EmptyName,      ///< an empty name before the count is reached: cut short
  Unterminated,   ///< a name that runs to the end of the bytes
  NoEnd,          ///< the count's names are there, but no empty name ends them: overrun
  TrailingBytes,  ///< something other than zeros after the end
  TooManyNames,   ///< a count no section of this size could hold
  TooLarge,       ///< a section of more than kMaxNeedListBytes
  NoList,         ///< a ".hostcnt" count, but no ".hostfns" list
  NoBuiltCount,   ///< a ".hostfns" list, but no ".hostcnt" count of 4 bytes
  OtherCount,     ///< a whole list of another count than the module was built with
};

/// The most bytes of a ".hostfns" section that either reader takes: room for some 100,000 names,
/// where a module needs a few hundred.
constexpr std::size_t kMaxNeedListBytes = std::size_t{4} << 20;

/// "a list cut short before its count", ...: the problem, for a message.
const char* DescribeListProblem(ListProblem problem);

/// A checked ".hostfns" list: count names, back to back, in names.
struct NeedList {
  std::size_t count = 0;
  TextView names;
};

/// Checks section, the bytes of a ".hostfns" section, completely, and if it is whole describes
/// it in list. problemIndex is the 0-based index of the name at fault, where there is one.
ListProblem ReadNeedList(TextView section, NeedList& list, std::size_t& problemIndex);

/// The module's list as its start-up takes it: hostfns, the bytes of its ".hostfns" section, and
/// hostcnt, those of its ".hostcnt" (a null data pointer where the module has no such section),
/// checked whole and against each other. Neither section: None, and an empty list (a module that
/// does not bind at load time).
ListProblem ReadBuiltNeedList(TextView hostfns, TextView hostcnt, NeedList& list, std::size_t& problemIndex);

/// The name at cursor (0 for the first) in a checked list; cursor moves on to the next.
TextView NextNeed(const NeedList& list, std::size_t& cursor);

/// The next entry of a ".hostopt" section from cursor (0 at first): false at the end, or with
/// problem set if an entry is not whole.
bool NextOptional(TextView section, std::size_t& cursor, TextView& name, TextView& instead, ListProblem& problem);

}  // namespace binding
