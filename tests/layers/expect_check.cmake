# Runs the layer check (cmake/check_layers.cmake) on a fixture tree and compares what it says:
#   cmake -DCHECK=<check_layers.cmake> -DTREE=<tree> -P expect_check.cmake
# The tree's expected.txt holds the lines the check is to print, one per include against its
# table; with none, the check is to pass, with some, to fail (exit status not 0) after them.
file(READ ${TREE}/expected.txt expected)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${CHECK}
  RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE printed)
# The lines before CMake's own error at the end.
string(REGEX REPLACE "CMake Error at .*" "" lines "${said}")
if(NOT lines STREQUAL expected)
  message(FATAL_ERROR "the check of ${TREE} said:\n${said}${printed}\ninstead of:\n${expected}")
endif()
if(expected STREQUAL "" AND NOT status EQUAL 0)
  message(FATAL_ERROR "the check of ${TREE} failed (${status}) without a line:\n${said}")
endif()
if(NOT expected STREQUAL "" AND status EQUAL 0)
  message(FATAL_ERROR "the check of ${TREE} printed its lines but passed")
endif()
