# The add-on as a user installs it: a ZIP file that unpacks into the simulator's main folder.
# Only the module and the files it reads go in; corvane-sim and the tests are ours, not the user's.
#   cmake --build --preset win32-msvc --target package   ->   build/win32-msvc/Corvane-<version>-win32.zip
# For Windows it is made from the module in Microsoft's C++ ABI, the simulator's own: the MinGW
# build of the module binds to corvane-sim.exe alone, so it makes no ZIP.
#
# Two builds of one commit give the same ZIP, byte for byte, in any folder and on any day: its
# module is the add-on's copy (module/CMakeLists.txt), dated by SOURCE_DATE_EPOCH or else by the
# last commit, its entries are in a fixed order with that moment as their time, and nothing of
# the machine (owner, access times, time zone, umask) goes in (cmake/package_addon.cmake).
if(NOT CORVANE_BUILD_PACKAGE OR (WIN32 AND NOT MSVC))
  return()
endif()

if(WIN32)
  set(CORVANE_PACKAGE_PLATFORM win32)
else()
  set(CORVANE_PACKAGE_PLATFORM ${CMAKE_SYSTEM_NAME})
  string(TOLOWER ${CORVANE_PACKAGE_PLATFORM} CORVANE_PACKAGE_PLATFORM)
endif()
set(CORVANE_PACKAGE_FILE ${PROJECT_BINARY_DIR}/Corvane-${PROJECT_VERSION}-${CORVANE_PACKAGE_PLATFORM}.zip)

# Each file of the add-on and its place in the simulator's folder: Modules/, Config/, Meshes/, Doc/.
set(addon_files
  "$<TARGET_FILE:corvane_addon_module>=Modules/$<TARGET_FILE_NAME:corvane_addon_module>"
  "${PROJECT_SOURCE_DIR}/packaging/Config/Corvane/target.ini=Config/Corvane/target.ini"
  "${PROJECT_SOURCE_DIR}/sim/assets/Meshes/Corvane/Pellum.msh=Meshes/Corvane/Pellum.msh"
  "${PROJECT_SOURCE_DIR}/packaging/README.txt=Doc/Corvane/README.txt")
# Symbols are for debugging here; the user's copy needs only the export table. lld-link writes
# none into the DLL to begin with.
set(strip "")
if(NOT MSVC AND CMAKE_STRIP)
  set(strip -DSTRIP=${CMAKE_STRIP})
endif()
find_program(CORVANE_ZIP zip)
# A build folder that CPack once packed has its configuration, which makes CMake keep the name
# "package" for CPack.
file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} "-DFILES=${addon_files}" -DZIP=${CORVANE_PACKAGE_FILE} -DZIP_PROGRAM=${CORVANE_ZIP}
          -DSTAGING=${PROJECT_BINARY_DIR}/addon/staging -DSOURCE_DIR=${PROJECT_SOURCE_DIR} ${strip}
          -P ${PROJECT_SOURCE_DIR}/cmake/package_addon.cmake
  DEPENDS corvane_addon_module ${PROJECT_SOURCE_DIR}/cmake/package_addon.cmake
  COMMENT "The add-on ZIP: ${CORVANE_PACKAGE_FILE}" VERBATIM)
