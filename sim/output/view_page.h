// The page of the 3-D flight view (viewer/view.html with its scripts), compiled into
// corvane-sim at build time by cmake/embed_view_page.cmake: the text before the flight's data
// and the text after it. The data goes in between, as the text of a
// <script type="application/json"> element, in the format version the page's view reads.
#pragma once

#include <cstddef>
#include <string_view>

/// A text in pieces, to be written one after the other; static storage.
struct TextPieces {
  const std::string_view* pieces;
  std::size_t count;
};

TextPieces ViewPageBeforeData();
TextPieces ViewPageAfterData();

/// The version of the flight data's format that the page reads: the number viewer/view.js
/// checks data.format against, taken from it at build time.
int ViewDataFormat();
