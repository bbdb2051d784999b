# The moment a reproducible build stands for, in seconds since 1970 (UTC), shared by the date the
# module announces and the times in the add-on ZIP:
# - SOURCE_DATE_EPOCH, where it is set (the reproducible-builds convention);
# - else, for the add-on, the date of the source checkout's last commit (git log -1 --format=%ct);
# - else nothing: the build's own time.
#   corvane_source_date_epoch(<variable> [COMMIT_OF <source folder>])
# Sets <variable> to the number of seconds, or to "" for the build's own time. A malformed
# SOURCE_DATE_EPOCH, or a commit date that cannot be had, stops with one line saying so.
function(corvane_source_date_epoch variable)
  cmake_parse_arguments(PARSE_ARGV 1 date "" "COMMIT_OF" "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH=\"${epoch}\": not a number of seconds since 1970")
    endif()
  elseif(date_COMMIT_OF)
    find_program(CORVANE_GIT git)
    if(NOT CORVANE_GIT)
      message(FATAL_ERROR "cannot date the add-on: git is not installed; set SOURCE_DATE_EPOCH")
    endif()
    execute_process(COMMAND ${CORVANE_GIT} -C ${date_COMMIT_OF} log -1 --format=%ct
      OUTPUT_VARIABLE epoch ERROR_VARIABLE why RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      string(STRIP "${why}" why)
      message(FATAL_ERROR "cannot date the add-on from the last commit of ${date_COMMIT_OF} (${why}); set SOURCE_DATE_EPOCH")
    endif()
  else()
    set(epoch "")
  endif()
  set(${variable} "${epoch}" PARENT_SCOPE)
endfunction()
