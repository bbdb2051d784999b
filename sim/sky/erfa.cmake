# ERFA for the sky: the target corvane_erfa, linked into corvane_sim_sky, and
# CORVANE_HAVE_ERFA (1 or 0) on the sky's ephemeris.cpp.
#
# Linux: Debian's liberfa-dev, its static library liberfa.a, so that its objects can be linked
# with the wraps below. Windows (MinGW): Debian's source package of the same version, which
# scripts/fetch-erfa-source.sh unpacks into build/erfa-source/, compiled here with the project's
# floating-point flags. A Windows build without the source is built without it, and
# EphemerisAvailable() says so; a Linux build needs the package.
#
# The same bits on both hosts: ERFA calls the C library's sin, cos, sincos (which GCC makes of a
# sin and a cos of one angle) and atan2, whose last bits glibc and MinGW-w64 round differently.
# Every program that links the sky has those calls bound to the reproducible ones instead, by the
# linker's --wrap (erfa_math_wraps.cpp defines __wrap_sin and the others); sqrt and fmod are
# exact on every platform and stay the library's. So in those programs std::sin and the others
# are the reproducible ones throughout, which is what the host's own code uses anyway.
set(CORVANE_ERFA_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/erfa-source/erfa-2.0.0 CACHE PATH
  "ERFA's source tree for the Windows build (scripts/fetch-erfa-source.sh)")
set(have_erfa 0)
if(WIN32)
  if(EXISTS ${CORVANE_ERFA_SOURCE_DIR}/src/erfa.h)
    file(GLOB erfa_sources ${CORVANE_ERFA_SOURCE_DIR}/src/*.c)
    list(FILTER erfa_sources EXCLUDE REGEX "/t_erfa_c[^/]*\\.c$")
    add_library(corvane_erfa STATIC ${erfa_sources})
    set_target_properties(corvane_erfa PROPERTIES LINKER_LANGUAGE C)
    target_include_directories(corvane_erfa SYSTEM PUBLIC ${CORVANE_ERFA_SOURCE_DIR}/src)
    # The project's rules for floating point, not its warnings: the code is ERFA's.
    target_compile_options(corvane_erfa PRIVATE -O2 -msse2 -mfpmath=sse -ffp-contract=off -w)
    # What ERFA's autotools build would write into its config.h (configure.ac), for eraVersion.
    set_property(SOURCE ${CORVANE_ERFA_SOURCE_DIR}/src/erfaversion.c PROPERTY COMPILE_DEFINITIONS
      PACKAGE_VERSION="2.0.0" PACKAGE_VERSION_MAJOR=2 PACKAGE_VERSION_MINOR=0 PACKAGE_VERSION_MICRO=0
      SOFA_VERSION="20210512")
    set(have_erfa 1)
  else()
    message(STATUS "ERFA's source is not in ${CORVANE_ERFA_SOURCE_DIR} (scripts/fetch-erfa-source.sh): "
      "corvane-sim is built without the ephemeris")
  endif()
else()
  find_path(CORVANE_ERFA_INCLUDE_DIR erfa.h)
  find_library(CORVANE_ERFA_LIBRARY NAMES liberfa.a)
  if(CORVANE_ERFA_INCLUDE_DIR AND CORVANE_ERFA_LIBRARY)
    add_library(corvane_erfa STATIC IMPORTED)
    set_target_properties(corvane_erfa PROPERTIES IMPORTED_LOCATION ${CORVANE_ERFA_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${CORVANE_ERFA_INCLUDE_DIR})
    target_link_libraries(corvane_erfa INTERFACE m)
    set(have_erfa 1)
  else()
    # On Linux it is one of the packages every build needs (scripts/packages.sh).
    message(FATAL_ERROR "ERFA not found: corvane-sim needs Debian's liberfa-dev (scripts/packages.sh lists every package)")
  endif()
endif()
set(CORVANE_HAVE_ERFA ${have_erfa} CACHE INTERNAL "whether the sky has ERFA")
set_property(SOURCE ephemeris.cpp APPEND PROPERTY COMPILE_DEFINITIONS CORVANE_HAVE_ERFA=${have_erfa})

if(have_erfa)
  # The wraps are their own library, after ERFA's on every link line (ERFA's objects are what
  # need them) and before the base's reproducible functions they call.
  add_library(corvane_erfa_math_wraps STATIC erfa_math_wraps.cpp)
  target_link_libraries(corvane_erfa_math_wraps PUBLIC corvane_sim_base)
  target_link_libraries(corvane_erfa INTERFACE corvane_erfa_math_wraps)
  target_link_libraries(corvane_sim_sky PUBLIC corvane_erfa)
  target_link_options(corvane_sim_sky INTERFACE LINKER:--wrap=sin,--wrap=cos,--wrap=sincos,--wrap=atan2)
endif()
