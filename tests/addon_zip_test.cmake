# The add-on ZIP's writer (cmake/package_addon.cmake) gives the same bytes from two runs that
# differ in everything but the files and the moment: the files' folder, times and modes, the
# umask, the time zone. Its entries are in sorted order, each with SOURCE_DATE_EPOCH as its time.
#   cmake -DSCRIPT=<cmake/package_addon.cmake> -DZIP_PROGRAM=<zip> -DWORK=<folder> -P addon_zip_test.cmake
if(NOT ZIP_PROGRAM)
  message(FATAL_ERROR "zip (Debian package zip) is needed for the test of the add-on ZIP")
endif()
set(epoch 1700000000)
file(REMOVE_RECURSE ${WORK})
set(zips)
foreach(run first second)
  # The same contents, laid out anew each time with other times and modes.
  set(source ${WORK}/${run}/files)
  file(WRITE ${source}/target.ini "TARGET = Mars\n")
  file(WRITE ${source}/Corvane.dll "not a module, but bytes\n")
  file(WRITE ${source}/README.txt "read me\n")
  if(run STREQUAL "second")
    execute_process(COMMAND touch -d "2001-02-03 04:05:06" ${source}/target.ini ${source}/Corvane.dll)
    file(CHMOD ${source}/Corvane.dll PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(zone TZ=Pacific/Kiritimati)
    set(umask "umask 077 &&")
  else()
    set(zone TZ=America/Adak)
    set(umask "")
  endif()
  set(zip ${WORK}/${run}/Corvane.zip)
  set(files "${source}/Corvane.dll=Modules/Corvane.dll;${source}/target.ini=Config/Corvane/target.ini;${source}/README.txt=Doc/Corvane/README.txt")
  execute_process(COMMAND sh -c "${umask} exec \"$@\"" sh
            ${CMAKE_COMMAND} -E env ${zone} SOURCE_DATE_EPOCH=${epoch}
            ${CMAKE_COMMAND} "-DFILES=${files}" -DZIP=${zip} -DZIP_PROGRAM=${ZIP_PROGRAM}
            -DSTAGING=${WORK}/${run}/staging -DSOURCE_DIR=${WORK} -P ${SCRIPT}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ZIP writer failed (${status}) in the ${run} run")
  endif()
  list(APPEND zips ${zip})
endforeach()

list(GET zips 0 first)
list(GET zips 1 second)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first} ${second} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "two runs on the same files gave different ZIPs: ${first} and ${second}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${first} OUTPUT_VARIABLE listing)
set(expected "Config/Corvane/target.ini\nDoc/Corvane/README.txt\nModules/Corvane.dll\n")
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "the ZIP lists:\n${listing}expected, in this order:\n${expected}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CMAKE_COMMAND} -E tar xf ${first}
  WORKING_DIRECTORY ${WORK}/unpacked COMMAND_ERROR_IS_FATAL ANY)
foreach(place Config/Corvane/target.ini Doc/Corvane/README.txt Modules/Corvane.dll)
  file(TIMESTAMP ${WORK}/unpacked/${place} time "%s" UTC)
  if(NOT time STREQUAL epoch)
    message(FATAL_ERROR "${place} has the time ${time} in the ZIP, not SOURCE_DATE_EPOCH's ${epoch}")
  endif()
endforeach()
file(READ ${WORK}/unpacked/Config/Corvane/target.ini content)
if(NOT content STREQUAL "TARGET = Mars\n")
  message(FATAL_ERROR "Config/Corvane/target.ini holds \"${content}\"")
endif()
