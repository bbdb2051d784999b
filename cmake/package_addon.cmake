# Writes the add-on ZIP so that two builds of one commit give the same bytes: the files copied
# into an empty folder, each with mode 0644 and, as its time, the moment cmake/SourceDate.cmake
# gives (SOURCE_DATE_EPOCH, else the last commit's date), and zipped in sorted order by Info-ZIP's
# zip with -X (no owner, no access or change times: nothing of this machine) in UTC, so that the
# time zone does not move the entries' DOS times either.
#   cmake "-DFILES=<file>=<place in the ZIP>;..." -DZIP=<file> -DZIP_PROGRAM=<zip>
#         -DSTAGING=<folder> -DSOURCE_DIR=<source folder> [-DSTRIP=<strip>] -P package_addon.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake)

if(NOT ZIP_PROGRAM)
  message(FATAL_ERROR "the add-on ZIP needs Info-ZIP's zip (Debian package zip)")
endif()
corvane_source_date_epoch(epoch COMMIT_OF ${SOURCE_DIR})
# A ZIP's times start in 1980.
if(epoch LESS 315532800)
  set(epoch 315532800)
endif()

file(REMOVE_RECURSE ${STAGING})
set(places)
foreach(entry IN LISTS FILES)
  string(REGEX MATCH "^(.*)=([^=]*)$" matched "${entry}")
  set(from "${CMAKE_MATCH_1}")
  set(place "${CMAKE_MATCH_2}")
  get_filename_component(folder ${STAGING}/${place} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${from} ${STAGING}/${place})
  if(STRIP AND place MATCHES "^Modules/")
    execute_process(COMMAND ${STRIP} ${STAGING}/${place} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(CHMOD ${STAGING}/${place} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND places ${place})
endforeach()
list(SORT places)
execute_process(COMMAND touch -d @${epoch} ${places} WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)

file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q -9 ${ZIP} ${places}
  WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)
