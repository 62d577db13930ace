# Builds modules a second time, from a copy of the sources in another folder, and compares them byte
# for byte with the files that ship.
# cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<a folder of its own> -DPRESET=<configure preset>
#       -DSHIPPED_DIR=<folder of the shipped modules> -DMODULES=<name,name,...> -P check-reproducible.cmake
# The second build stays in WORK_DIR for a look with `cmp -l`; the next run starts it afresh.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS SOURCE_DIR WORK_DIR PRESET SHIPPED_DIR MODULES)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" modules "${MODULES}")

set(source ${WORK_DIR}/src)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${source})
# What a fresh clone has: no build output, no git metadata.
file(GLOB entries LIST_DIRECTORIES true ${SOURCE_DIR}/*)  # hidden entries too
foreach(entry IN LISTS entries)
  get_filename_component(name ${entry} NAME)
  if(NOT name MATCHES "^(\\.git|build|dist)$")
    file(COPY ${entry} DESTINATION ${source})
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} in ${source} failed (${result}):\n${output}")
  endif()
endfunction()

# The modules alone: the tests and their checks are not needed for them.
run(${CMAKE_COMMAND} --preset ${PRESET} -DVYR_TESTS=OFF -DVYR_EXPORT_CHECKS=OFF)
run(${CMAKE_COMMAND} --build --preset ${PRESET} --target ${modules})

set(second_dir ${source}/build/${PRESET}/bin)
set(failures "")
foreach(module IN LISTS modules)
  set(shipped ${SHIPPED_DIR}/${module}.dll)
  set(second ${second_dir}/${module}.dll)
  if(NOT EXISTS ${shipped} OR NOT EXISTS ${second})
    list(APPEND failures "${module}.dll: missing (build the modules first)")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${shipped} ${second} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(SIZE ${shipped} shipped_size)
    file(SIZE ${second} second_size)
    list(APPEND failures "${module}.dll: ${shipped_size} bytes shipped, ${second_size} bytes built again, not the same")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "${SHIPPED_DIR} against ${second_dir}:\n  ${text}")
endif()
list(JOIN modules ", " shown)
message(STATUS "built again in ${source}, byte for byte the same: ${shown}")
