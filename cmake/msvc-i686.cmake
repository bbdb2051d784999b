# Cross-compiling the module for 32-bit Windows in the Microsoft C++ ABI, the simulator's own,
# with Debian's clang in MSVC mode (clang-cl) and lld-link. No Microsoft headers or libraries
# are involved: the module brings its own small runtime (module/msvc/), so the compiler's checks
# build static libraries only, which need no linking against a C runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

include(${CMAKE_CURRENT_LIST_DIR}/LlvmTools.cmake)
corvane_find_llvm_tool(CMAKE_CXX_COMPILER clang-cl REQUIRED)
corvane_find_llvm_tool(CMAKE_LINKER lld-link REQUIRED)
corvane_find_llvm_tool(CMAKE_AR llvm-lib REQUIRED)
corvane_find_llvm_tool(CMAKE_RC_COMPILER llvm-rc)
corvane_find_llvm_tool(CMAKE_MT llvm-mt)
corvane_find_llvm_tool(CORVANE_DLLTOOL llvm-dlltool REQUIRED)
corvane_find_llvm_tool(CORVANE_LLVM_NM llvm-nm REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET ${CORVANE_MSVC_TARGET})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The compiler's MSVC defaults name Microsoft's runtime and system libraries; the module links
# none of them (the top CMakeLists.txt also turns off exceptions and RTTI).
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No system libraries but those the module names")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
