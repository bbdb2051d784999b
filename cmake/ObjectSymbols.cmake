# object_symbols(FILE OPTIONS OUT): the symbols llvm-nm (the script's NM) lists for an object
# file or library with the given options (e.g. "--undefined-only"), as a CMake list. For scripts
# run with cmake -P that read what a compiler named.
function(object_symbols file options out)
  execute_process(COMMAND ${NM} ${options} --format=just-symbols ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${file}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
