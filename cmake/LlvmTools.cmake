# The LLVM tools and the compile options of the Microsoft-ABI builds, found and written once,
# for the toolchain file (msvc-i686.cmake), the host's probe (sim/CMakeLists.txt) and the test
# of the callback table (tests/CMakeLists.txt).
include_guard(GLOBAL)

# The version is scripts/llvm.sh's, the one place that names it.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../scripts/llvm.sh corvane_llvm_version_line REGEX "^llvm_version=[0-9]+$")
string(REGEX REPLACE "^llvm_version=" "" CORVANE_LLVM_VERSION "${corvane_llvm_version_line}")
if(NOT CORVANE_LLVM_VERSION)
  message(FATAL_ERROR "scripts/llvm.sh names no llvm_version")
endif()
set(CORVANE_LLVM_BIN /usr/lib/llvm-${CORVANE_LLVM_VERSION}/bin)

# corvane_find_llvm_tool(VARIABLE NAME [REQUIRED]): the tool NAME (or NAME-<version>) on PATH or
# in LLVM's own folder, as find_program finds it.
macro(corvane_find_llvm_tool variable name)
  find_program(${variable} NAMES ${name} ${name}-${CORVANE_LLVM_VERSION} HINTS ${CORVANE_LLVM_BIN} ${ARGN})
endmacro()

# What code in Microsoft's ABI is compiled for: 32-bit Windows.
set(CORVANE_MSVC_TARGET i686-pc-windows-msvc)
# Freestanding: no Microsoft headers or libraries, the few the module includes come from
# module/msvc/include; no exceptions or run-time type information, which must not cross the
# boundary, no stack cookies or guarded statics, whose runtime is not there; a square root
# stays one instruction rather than a call into a C library.
get_filename_component(corvane_msvc_include ${CMAKE_CURRENT_LIST_DIR}/../module/msvc/include ABSOLUTE)
set(CORVANE_MSVC_FREESTANDING_OPTIONS
    /X /Zl /GR- /EHs-c- /GS- /Zc:threadSafeInit- /clang:-fno-math-errno -imsvc ${corvane_msvc_include})
