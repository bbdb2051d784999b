/*
 * Parses the sections in which a module lists its host functions, in place: each name or sentence
 * handed out is a view into the caller's bytes, which must outlive it. ReadBuiltNeedList compares
 * the list with the built count and leaves the list's own layout to ReadNeedList. A list that
 * passed is then walked by NextNeed, while NextOptional checks its entries as it goes. The walks
 * keep their position only in the caller's cursor.
 */
#include "binding/module_lists.h"

namespace binding {

namespace {

// The NUL-terminated text at at, if it ends within section.
bool TextAt(TextView section, std::size_t at, TextView& text) {
  // A start at or past the section's end finds nothing and leaves text as it was; NextOptional
  // relies on this when a name's NUL is the last byte.
  for (std::size_t end = at; end < section.size; ++end) {
    if (section.data[end] == '\0') {
      text = TextView{section.data + at, end - at};
      return true;
    }
  }
  return false;
}

// The caller must have checked that four bytes are there. They are read as unsigned so that one
// above 0x7F doesn't sign-extend over the others: 02 01 00 00 gives 258.
unsigned long Read32(const char* at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(at);
  return static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
         static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
}

}  // namespace

const char* DescribeListProblem(ListProblem problem) {
  switch (problem) {
    case ListProblem::None:
      return "whole";
    case ListProblem::NoCount:
      return "a list without its count";
    case ListProblem::EmptyName:
      return "a list cut short before its count";
    case ListProblem::Unterminated:
      return "a name that runs to the end of its section";
    case ListProblem::NoEnd:
      return "more names than its count";
    case ListProblem::TrailingBytes:
      return "bytes after the end of its list";
    case ListProblem::TooManyNames:
      return "a count larger than its section could hold";
    case ListProblem::TooLarge:
      return "more bytes than a list of host functions takes";
    case ListProblem::NoList:
      return "no .hostfns list, though the module was built to bind host functions (a .hostcnt count)";
    case ListProblem::NoBuiltCount:
      return "no .hostcnt count of the host functions the module was built with";
    case ListProblem::OtherCount:
      return "another count than the module was built with (its .hostcnt)";
  }
  return "";
}

ListProblem ReadNeedList(TextView section, NeedList& list, std::size_t& problemIndex) {
  list = NeedList{};
  problemIndex = 0;
  if (section.size > kMaxNeedListBytes) {
    return ListProblem::TooLarge;
  }
  if (section.size < 4) {
    return ListProblem::NoCount;
  }
  const unsigned long count = Read32(section.data);
  // Each name takes two bytes at least, its first character and its NUL.
  if (count > (section.size - 4) / 2) {
    return ListProblem::TooManyNames;
  }
  std::size_t at = 4;
  for (unsigned long i = 0; i < count; ++i) {
    TextView name;
    // Set before the checks, so that either return below names this entry.
    problemIndex = i;
    if (!TextAt(section, at, name)) {
      return ListProblem::Unterminated;
    }
    if (name.size == 0) {
      return ListProblem::EmptyName;
    }
    at += name.size + 1;
  }
  problemIndex = count;
  // A count of 3 in 10 bytes passes the bound above, yet three one-letter names end at 10 and
  // leave no byte for the closing empty name.
  if (at >= section.size || section.data[at] != '\0') {
    return at >= section.size ? ListProblem::Unterminated : ListProblem::NoEnd;
  }
  for (std::size_t rest = at + 1; rest < section.size; ++rest) {
    if (section.data[rest] != '\0') {
      return ListProblem::TrailingBytes;
    }
  }
  // Filled only once all checks have passed. The view leaves out the count and the closing NUL:
  // for "ab" and "c", at is 9 and names has 5 bytes.
  list.count = count;
  list.names = TextView{section.data + 4, at - 4};
  return ListProblem::None;
}

ListProblem ReadBuiltNeedList(TextView hostfns, TextView hostcnt, NeedList& list, std::size_t& problemIndex) {
  list = NeedList{};
  problemIndex = 0;
  // A null pointer, not a zero size, marks an absent section.
  if (hostfns.data == nullptr && hostcnt.data == nullptr) {
    return ListProblem::None;
  }
  if (hostfns.data == nullptr) {
    return ListProblem::NoList;
  }
  if (hostcnt.data == nullptr || hostcnt.size < 4) {
    return ListProblem::NoBuiltCount;
  }
  // Read into a local, so that list stays empty if the counts differ.
  NeedList read;
  const ListProblem problem = ReadNeedList(hostfns, read, problemIndex);
  if (problem != ListProblem::None) {
    return problem;
  }
  if (read.count != Read32(hostcnt.data)) {
    return ListProblem::OtherCount;
  }
  list = read;
  return ListProblem::None;
}

TextView NextNeed(const NeedList& list, std::size_t& cursor) {
  TextView name;
  if (cursor >= list.names.size || !TextAt(list.names, cursor, name)) {
    return TextView{};
  }
  cursor += name.size + 1;
  return name;
}

bool NextOptional(TextView section, std::size_t& cursor, TextView& name, TextView& instead, ListProblem& problem) {
  problem = ListProblem::None;
  // Skipping zeros also means that a name is never empty, though its sentence may be.
  while (cursor < section.size && section.data[cursor] == '\0') {
    ++cursor;
  }
  if (cursor >= section.size) {
    return false;
  }
  if (!TextAt(section, cursor, name) || !TextAt(section, cursor + name.size + 1, instead)) {
    problem = ListProblem::Unterminated;
    // A further call returns false with problem None, so the caller must look at problem after the
    // first false.
    cursor = section.size;
    return false;
  }
  cursor += name.size + 1 + instead.size + 1;
  return true;
}

}  // namespace binding
