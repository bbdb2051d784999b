# The date the build writes for ModuleDate (cmake/module_date.cmake): __DATE__'s form, the day
# space-padded, of SOURCE_DATE_EPOCH in UTC where it is set (days at the ends of months, years
# and a leap day), of today without it (as the system's date command gives it), and one line
# naming SOURCE_DATE_EPOCH, with no header, where it is no number.
#   cmake -DSCRIPT=<cmake/module_date.cmake> -DWORK=<folder> -P module_date_test.cmake
set(header ${WORK}/module/module_date.h)

function(date_of epoch variable)
  file(REMOVE ${header})
  if(epoch STREQUAL "")
    set(run ${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH)
  else()
    set(run ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch})
  endif()
  execute_process(COMMAND ${run} ${CMAKE_COMMAND} -DHEADER=${header} -P ${SCRIPT}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  set(text "")
  if(EXISTS ${header})
    file(READ ${header} text)
  endif()
  string(REGEX MATCH "#define CORVANE_MODULE_DATE \"([^\"]*)\"" matched "${text}")
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${variable}_status ${status} PARENT_SCOPE)
  set(${variable}_errors "${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(case
    "0=Jan  1 1970" "1700000000=Nov 14 2023" "951782400=Feb 29 2000" "951868799=Feb 29 2000"
    "951868800=Mar  1 2000" "1767225599=Dec 31 2025" "1767225600=Jan  1 2026" "4102444800=Jan  1 2100")
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 epoch)
  list(GET parts 1 expected)
  date_of(${epoch} date)
  if(NOT date STREQUAL expected OR NOT date_status EQUAL 0)
    string(APPEND failures "SOURCE_DATE_EPOCH=${epoch}: \"${date}\", expected \"${expected}\" ${date_errors}\n")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date "+%b %e %Y" OUTPUT_VARIABLE today
  OUTPUT_STRIP_TRAILING_WHITESPACE)
date_of("" date)
if(NOT date STREQUAL today)
  string(APPEND failures "without SOURCE_DATE_EPOCH: \"${date}\", expected today, \"${today}\" ${date_errors}\n")
endif()

foreach(bad "12abc" "-5" "1.5")
  date_of("${bad}" date)
  if(date_status EQUAL 0 OR NOT date STREQUAL "" OR NOT date_errors MATCHES "SOURCE_DATE_EPOCH=\"${bad}\": not a number")
    string(APPEND failures "SOURCE_DATE_EPOCH=${bad}: status ${date_status}, \"${date}\": ${date_errors}\n")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
