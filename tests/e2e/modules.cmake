# The module files the end-to-end tests load besides Corvane's own, and on Windows a host with
# no host functions and a starter that leaves a standard handle missing: one definition for every
# platform. tests/e2e includes it where the tests are
# built; the Windows build, which builds no tests but has them run against it under wine
# (scripts/check-win32.sh), includes it from the top-level CMakeLists.txt.
include_guard(GLOBAL)

# A module file without ovcInit, for the missing-export check.
add_library(corvane_e2e_partial_module MODULE ${CMAKE_CURRENT_LIST_DIR}/partial_module.cpp)
target_link_libraries(corvane_e2e_partial_module PRIVATE corvane_build_flags)
set_target_properties(corvane_e2e_partial_module PROPERTIES PREFIX "" OUTPUT_NAME Partial)

# A module file whose load the system's loader refuses, without a crash.
add_library(corvane_e2e_refused_module MODULE ${CMAKE_CURRENT_LIST_DIR}/refused_module.cpp)
target_link_libraries(corvane_e2e_refused_module PRIVATE corvane_build_flags)
set_target_properties(corvane_e2e_refused_module PROPERTIES PREFIX "" OUTPUT_NAME Refused)

# A module of class "Rogue" that breaks the host's rules on purpose, for the strict-host checks.
# Like the real module it resolves the host's functions from corvane-sim when loaded: on Windows
# by linking against the executable, elsewhere through the platform's loader.
add_library(corvane_e2e_rogue_module MODULE ${CMAKE_CURRENT_LIST_DIR}/rogue_module.cpp)
target_link_libraries(corvane_e2e_rogue_module PRIVATE corvane_build_flags)
set_target_properties(corvane_e2e_rogue_module PROPERTIES PREFIX "" OUTPUT_NAME Rogue)

if(WIN32)
  target_link_libraries(corvane_e2e_rogue_module PRIVATE corvane-sim)
  # A host without host functions, to load a module into with nothing else.
  add_executable(corvane_e2e_bare_host ${CMAKE_CURRENT_LIST_DIR}/bare_host.cpp)
  target_link_libraries(corvane_e2e_bare_host PRIVATE corvane_build_flags)
  set_target_properties(corvane_e2e_bare_host PROPERTIES OUTPUT_NAME bare-host)
  # A starter that leaves one standard handle missing, for the tests of closed streams.
  add_executable(corvane_e2e_without_handle ${CMAKE_CURRENT_LIST_DIR}/without_handle.cpp)
  target_link_libraries(corvane_e2e_without_handle PRIVATE corvane_build_flags)
  target_link_options(corvane_e2e_without_handle PRIVATE -municode)
  set_target_properties(corvane_e2e_without_handle PROPERTIES OUTPUT_NAME without-handle)
  # The runtimes go into each file, which then needs only system DLLs (and the host); the
  # check script finds them all in one folder.
  foreach(target corvane_e2e_partial_module corvane_e2e_refused_module corvane_e2e_rogue_module
          corvane_e2e_bare_host corvane_e2e_without_handle)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/e2e)
  endforeach()
else()
  find_package(Threads REQUIRED)
  target_sources(corvane_e2e_rogue_module PRIVATE ${PROJECT_SOURCE_DIR}/simulator_api/loader_posix.cpp)
  target_link_libraries(corvane_e2e_rogue_module PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
endif()
