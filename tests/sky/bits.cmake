# corvane-ephemeris-bits, the ephemeris's places as text, built for Linux with the tests and for
# Windows by the win32 preset (from the top-level CMakeLists.txt), for scripts/check-win32.sh to
# compare.
include_guard(GLOBAL)
add_executable(corvane-ephemeris-bits ${CMAKE_CURRENT_LIST_DIR}/ephemeris_bits.cpp)
target_link_libraries(corvane-ephemeris-bits PRIVATE corvane_sim_sky)
if(WIN32)
  target_link_options(corvane-ephemeris-bits PRIVATE -static -static-libgcc -static-libstdc++)
endif()
