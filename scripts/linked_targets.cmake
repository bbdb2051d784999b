# Lists what a configured build links, as CMake's file API describes it: one line per target
# that the linker or archiver makes, "TYPE NAME" (EXECUTABLE, MODULE_LIBRARY, SHARED_LIBRARY,
# STATIC_LIBRARY), sorted. The build folder must have been configured with the query
# BUILD/.cmake/api/v1/query/codemodel-v2 in place.
#   cmake -DBUILD=build/demo-bare -P scripts/linked_targets.cmake
cmake_minimum_required(VERSION 3.25)

set(reply ${BUILD}/.cmake/api/v1/reply)
file(GLOB indexes ${reply}/index-*.json)
if(NOT indexes)
  message(FATAL_ERROR "${BUILD} has no reply of CMake's file API: configure it with the codemodel-v2 query first")
endif()
list(SORT indexes)
list(GET indexes -1 index)
file(READ ${index} index_text)
string(JSON codemodel_file GET "${index_text}" reply codemodel-v2 jsonFile)
file(READ ${reply}/${codemodel_file} codemodel)
string(JSON configuration GET "${codemodel}" configurations 0)
string(JSON target_count LENGTH "${configuration}" targets)
set(lines "")
math(EXPR last "${target_count} - 1")
foreach(i RANGE ${last})
  string(JSON target_file GET "${configuration}" targets ${i} jsonFile)
  file(READ ${reply}/${target_file} target)
  string(JSON type GET "${target}" type)
  string(JSON name GET "${target}" name)
  if(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY|STATIC_LIBRARY)$")
    list(APPEND lines "${type} ${name}")
  endif()
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
message("${text}")
