# corvane-sim as a DLL, corvane-sim-core.dll, for the test hosts of tests/hosts/: its main runs
# on the process's command line, and the plain C calls of core_calls.h reach its host functions.
# Built by the Windows build (MinGW-w64), included from the top-level CMakeLists.txt once
# corvane-sim is defined.
include_guard(GLOBAL)

add_library(corvane_sim_core SHARED ${PROJECT_SOURCE_DIR}/sim/app/main.cpp ${CMAKE_CURRENT_LIST_DIR}/core_calls.cpp)
# main.cpp unchanged, under another name: a DLL has no main of its own.
target_compile_definitions(corvane_sim_core PRIVATE main=CorvaneSimMain CORVANE_VERSION="${PROJECT_VERSION}")
target_link_libraries(corvane_sim_core PRIVATE corvane_sim_app corvane_sim_output corvane_sim_host_functions)
target_link_options(corvane_sim_core PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(corvane_sim_core PROPERTIES PREFIX "" OUTPUT_NAME corvane-sim-core
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/hosts)
