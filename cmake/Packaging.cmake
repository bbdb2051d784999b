# The add-on as a user installs it: a ZIP file that unpacks into the simulator's main folder.
# Only the module and the files it reads go in; corvane-sim and the tests are ours, not the user's.
#   cmake --build --preset win32-msvc --target package   ->   build/win32-msvc/Corvane-<version>-win32.zip
# For Windows it is made from the module in Microsoft's C++ ABI, the simulator's own: the MinGW
# build of the module binds to corvane-sim.exe alone, so it makes no ZIP.
if(WIN32 AND NOT MSVC)
  return()
endif()

set(CORVANE_ADDON_COMPONENT addon)
install(TARGETS Corvane LIBRARY DESTINATION Modules COMPONENT ${CORVANE_ADDON_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Config/Corvane/target.ini
        DESTINATION Config/Corvane COMPONENT ${CORVANE_ADDON_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/sim/assets/Meshes/Corvane/Pellum.msh
        DESTINATION Meshes/Corvane COMPONENT ${CORVANE_ADDON_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.txt
        DESTINATION Doc/Corvane COMPONENT ${CORVANE_ADDON_COMPONENT})

if(WIN32)
  set(CORVANE_PACKAGE_PLATFORM win32)
else()
  set(CORVANE_PACKAGE_PLATFORM ${CMAKE_SYSTEM_NAME})
  string(TOLOWER ${CORVANE_PACKAGE_PLATFORM} CORVANE_PACKAGE_PLATFORM)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Corvane)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvane: a vessel that points at its target and launches light pulses")
set(CPACK_PACKAGE_FILE_NAME Corvane-${PROJECT_VERSION}-${CORVANE_PACKAGE_PLATFORM})
# Paths in the ZIP start at the simulator's folder: Modules/, Config/, Meshes/, Doc/.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CORVANE_ADDON_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
# Symbols are for debugging here; the user's copy needs only the export table. lld-link writes
# none into the DLL to begin with.
if(NOT MSVC)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
