# geometry/ (no host calls, no allocation) and binding/ (freestanding: no heap, no exceptions,
# no library) built as the module's Microsoft-ABI build builds them, with this compiler: the
# freestanding options of LlvmTools.cmake's CORVANE_MSVC_FREESTANDING_OPTIONS in GCC's and
# clang's spelling, no headers but the compiler's own and module/msvc/include's (which stand in
# for the standard library's there), and linked into a shared library with no library at all
# and no symbol left undefined. A new, a std::string, a throw or a call to anything outside
# these two folders stops the build here, in the dev build, as it would stop the Windows one.
# binding/hosted.h, the adapters for hosted code, is used by none of binding/'s own files.
include_guard(GLOBAL)

if(WIN32 OR MSVC OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  # Windows builds have the real thing; the sanitizers' runtime is a library by design.
  return()
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE corvane_compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${corvane_compiler_include}/stddef.h)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no folder of its own headers (${corvane_compiler_include})")
endif()

get_target_property(corvane_geometry_sources corvane_geometry SOURCES)
get_target_property(corvane_binding_sources corvane_binding SOURCES)
list(TRANSFORM corvane_geometry_sources PREPEND ${PROJECT_SOURCE_DIR}/geometry/)
list(TRANSFORM corvane_binding_sources PREPEND ${PROJECT_SOURCE_DIR}/binding/)
add_library(corvane_freestanding_objects OBJECT ${corvane_geometry_sources} ${corvane_binding_sources})
target_link_libraries(corvane_freestanding_objects PRIVATE corvane_build_flags)
target_compile_options(corvane_freestanding_objects PRIVATE
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector -fno-math-errno
  -nostdinc "SHELL:-isystem ${corvane_compiler_include}" "SHELL:-isystem ${PROJECT_SOURCE_DIR}/module/msvc/include")
# Kept out of the compile database, where the hosted build of the same files is the one the
# static checks read.
set_target_properties(corvane_freestanding_objects PROPERTIES POSITION_INDEPENDENT_CODE ON EXPORT_COMPILE_COMMANDS OFF)

add_library(corvane_freestanding SHARED $<TARGET_OBJECTS:corvane_freestanding_objects>)
target_link_options(corvane_freestanding PRIVATE -nostdlib -Wl,--no-undefined)
set_target_properties(corvane_freestanding PROPERTIES LINKER_LANGUAGE CXX)
