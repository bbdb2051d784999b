# Cross-compiling the module for 32-bit Windows in the Microsoft C++ ABI, the simulator's own,
# with Debian's clang in MSVC mode (clang-cl) and lld-link. No Microsoft headers or libraries
# are involved: the module brings its own small runtime (module/msvc/), so the compiler's checks
# build static libraries only, which need no linking against a C runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CORVANE_LLVM_BIN /usr/lib/llvm-14/bin)
find_program(CMAKE_CXX_COMPILER NAMES clang-cl clang-cl-14 HINTS ${CORVANE_LLVM_BIN} REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 HINTS ${CORVANE_LLVM_BIN} REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-14 HINTS ${CORVANE_LLVM_BIN} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14 HINTS ${CORVANE_LLVM_BIN})
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14 HINTS ${CORVANE_LLVM_BIN})
find_program(CORVANE_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 HINTS ${CORVANE_LLVM_BIN} REQUIRED)
find_program(CORVANE_LLVM_NM NAMES llvm-nm llvm-nm-14 HINTS ${CORVANE_LLVM_BIN} REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The compiler's MSVC defaults name Microsoft's runtime and system libraries; the module links
# none of them (the top CMakeLists.txt also turns off exceptions and RTTI).
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No system libraries but those the module names")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
