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

# decorated_functions(SYMBOLS OUT): the Microsoft-decorated C++ names (starting with "?") among
# the undefined SYMBOLS an object refers to, each once and in byte order; a dllimport call names
# its function through the import slot "__imp_<name>", which counts as the name itself.
function(decorated_functions symbols out)
  set(names "")
  foreach(symbol IN LISTS symbols)
    string(REGEX REPLACE "^__imp_" "" name "${symbol}")
    if(name MATCHES "^[?]")
      list(APPEND names "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names COMPARE STRING)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# demangled_declarations(NAMES OUT): the declarations that c++filt (the script's CXXFILT) demangles
# GCC's decorated NAMES to, one per name and in their order, as a CMake list; a ";" in a
# declaration, which the list would split, is written ",".
function(demangled_declarations names out)
  execute_process(COMMAND ${CXXFILT} ${names} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
