# Checks one Linux module: its dynamic symbol table defines exactly the entry point and DllMain.
# cmake -DNM=<nm> -DMODULE=<module.so> -P check-so-exports.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS NM MODULE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${MODULE}")
  message(FATAL_ERROR "${MODULE}: no such file (build the modules first)")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${MODULE} failed (${result}): ${error}")
endif()

# Each line: [value] type name.
string(REGEX MATCHALL "[^\n]+" lines "${text}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9a-fA-F]+ +)?[A-Za-z] +([^ ]+)$")
    list(APPEND names "${CMAKE_MATCH_2}")
  else()
    message(FATAL_ERROR "${MODULE}: unreadable nm line: ${line}")
  endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "DllMain;vyrbcppBlockEntryPoint")
  list(JOIN names ", " shown)
  message(FATAL_ERROR "${MODULE} exports ${shown}; expected exactly DllMain, vyrbcppBlockEntryPoint")
endif()
message(STATUS "${MODULE}: exports exactly DllMain, vyrbcppBlockEntryPoint")
