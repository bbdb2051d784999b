# Writes the header that gives ModuleDate its text, in the form of __DATE__: "Mmm dd yyyy", the
# English month, the day padded with a space ("Dec  5 2026"). The day is that of the moment
# cmake/SourceDate.cmake gives (SOURCE_DATE_EPOCH, or for the add-on the last commit's date), in
# UTC as GCC takes SOURCE_DATE_EPOCH for __DATE__; else today, in local time as __DATE__ is.
# clang does not take SOURCE_DATE_EPOCH for __DATE__, so the module's date comes from here on
# every compiler. The header is written only when its text changes.
#   cmake -DHEADER=<file> [-DCOMMIT_OF=<source folder>] -P cmake/module_date.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)

if(COMMIT_OF)
  corvane_source_date_epoch(epoch COMMIT_OF ${COMMIT_OF})
else()
  corvane_source_date_epoch(epoch)
endif()
if(epoch STREQUAL "")
  string(TIMESTAMP numbers "%m %d %Y")
else()
  # string(TIMESTAMP) itself reads SOURCE_DATE_EPOCH: the moment is handed to it there.
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP numbers "%m %d %Y" UTC)
endif()
# The month's name from its number: strftime's %b would follow the locale.
string(REGEX MATCHALL "[0-9]+" parts "${numbers}")
list(GET parts 0 month)
list(GET parts 1 day)
list(GET parts 2 year)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month "${month} - 1")
list(GET months ${month} month)
string(REGEX REPLACE "^0" " " day "${day}")
set(date "${month} ${day} ${year}")

set(text "// Written by cmake/module_date.cmake at build time: the date ModuleDate announces.\n#pragma once\n#define CORVANE_MODULE_DATE \"${date}\"\n")
if(EXISTS ${HEADER})
  file(READ ${HEADER} written)
endif()
if(NOT written STREQUAL text)
  file(WRITE ${HEADER} "${text}")
endif()
