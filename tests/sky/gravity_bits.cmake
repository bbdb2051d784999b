# corvane-gravity-bits, for every platform: the Linux build's and the Windows build's must print
# the same lines (scripts/check-win32.sh). tests/CMakeLists.txt includes it where the tests are
# built; the Windows build, which builds no tests, from the top-level CMakeLists.txt.
include_guard(GLOBAL)

add_executable(corvane_gravity_bits ${CMAKE_CURRENT_LIST_DIR}/gravity_bits.cpp)
target_link_libraries(corvane_gravity_bits PRIVATE corvane_sim_sky)
set_target_properties(corvane_gravity_bits PROPERTIES OUTPUT_NAME corvane-gravity-bits)
if(WIN32)
  target_link_options(corvane_gravity_bits PRIVATE -static -static-libgcc -static-libstdc++)
endif()
