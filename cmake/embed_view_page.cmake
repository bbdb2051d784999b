# Turns the 3-D view's page (viewer/view.html with guard.js, three.bundle.min.js and view.js put
# in where their names stand between at signs) into a C++ source for corvane-sim, so that the
# build needs no npm and no network: the text before the flight's data and the text after it,
# each as raw string literals of at most kPieceBytes bytes (ISO C++ compilers need take no
# longer literal); and the version of the flight data's format that view.js reads, the number
# in its one check of data.format, which corvane-sim writes, so that the two cannot disagree.
# Run as a script:
#   cmake -DVIEWER_DIR=viewer -DOUTPUT=view_page.cpp -P embed_view_page.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable VIEWER_DIR OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_view_page.cmake: ${variable} is not set")
  endif()
endforeach()

set(piece_bytes 30000)
set(delimiter "corvane")

file(READ "${VIEWER_DIR}/view.html" page)
foreach(name guard.js three.bundle.min.js view.js)
  file(READ "${VIEWER_DIR}/${name}" script)
  # A script holding "</script" (any letter case) or "<!--" would end or change its element
  # early: the page would break, so the build does.
  string(TOLOWER "${script}" lower)
  foreach(forbidden "</script" "<!--")
    string(FIND "${lower}" "${forbidden}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "viewer/${name} holds \"${forbidden}\", which would end its <script> element in the page")
    endif()
  endforeach()
  string(FIND "${page}" "@${name}@" at)
  string(FIND "${page}" "@${name}@" last REVERSE)
  if(at EQUAL -1 OR NOT at EQUAL last)
    message(FATAL_ERROR "viewer/view.html must name @${name}@ exactly once")
  endif()
  string(REPLACE "@${name}@" "${script}" page "${page}")
endforeach()

file(READ "${VIEWER_DIR}/view.js" view_script)
string(REGEX MATCHALL "data\\.format !== [0-9]+" format_checks "${view_script}")
list(LENGTH format_checks format_check_count)
if(NOT format_check_count EQUAL 1)
  message(FATAL_ERROR "viewer/view.js must check the data's format version once, as data.format !== N")
endif()
string(REGEX REPLACE "^.* " "" data_format "${format_checks}")

set(marker "@flight-data@")
string(FIND "${page}" "${marker}" at)
string(FIND "${page}" "${marker}" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last)
  message(FATAL_ERROR "viewer/view.html with its scripts must hold ${marker} exactly once")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
string(LENGTH "${marker}" marker_length)
math(EXPR after_start "${at} + ${marker_length}")
string(SUBSTRING "${page}" ${after_start} -1 after)

string(FIND "${page}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the view's page holds )${delimiter}\", the end of the raw strings it is embedded in")
endif()

# Appends the pieces of text to the variable named by out, as array elements.
function(append_pieces out text)
  string(LENGTH "${text}" length)
  set(code "${${out}}")
  set(start 0)
  while(start LESS length)
    string(SUBSTRING "${text}" ${start} ${piece_bytes} piece)
    string(APPEND code "    R\"${delimiter}(${piece})${delimiter}\"sv,\n")
    math(EXPR start "${start} + ${piece_bytes}")
  endwhile()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

set(code "// Made by cmake/embed_view_page.cmake from viewer/ at build time; not to be edited.\n")
string(APPEND code "#include <iterator>\n\n#include \"sim/output/view_page.h\"\n\n")
string(APPEND code "using namespace std::string_view_literals;\n\nnamespace {\n\n")
string(APPEND code "constexpr std::string_view kBeforeData[] = {\n")
append_pieces(code "${before}")
string(APPEND code "};\n\nconstexpr std::string_view kAfterData[] = {\n")
append_pieces(code "${after}")
string(APPEND code "};\n\n}  // namespace\n\n")
string(APPEND code "TextPieces ViewPageBeforeData() { return {kBeforeData, std::size(kBeforeData)}; }\n")
string(APPEND code "TextPieces ViewPageAfterData() { return {kAfterData, std::size(kAfterData)}; }\n")
string(APPEND code "int ViewDataFormat() { return ${data_format}; }\n")

# Written only when it changes, so that an unchanged page does not rebuild corvane-sim.
file(WRITE "${OUTPUT}.new" "${code}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
