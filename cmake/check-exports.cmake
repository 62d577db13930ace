# Registers one ctest test per module that checks the module file's exports (and, on win32, its imports).

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "No objdump for the module checks")
  endif()
  set(check_tool -DOBJDUMP=${CMAKE_OBJDUMP})
  set(check_script ${CMAKE_CURRENT_LIST_DIR}/check-dll-exports.cmake)
elseif(NOT WIN32)
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "No nm for the module checks")
  endif()
  set(check_tool -DNM=${CMAKE_NM})
  set(check_script ${CMAKE_CURRENT_LIST_DIR}/check-so-exports.cmake)
else()
  return()  # win64 modules are proven by loading them under wine
endif()

foreach(module IN LISTS VYR_MODULE_NAMES)
  set(options "")
  if(VYR_STRIP_MODULES)
    list(APPEND options -DSYMBOLS=${CMAKE_BINARY_DIR}/symbols/$<TARGET_FILE_NAME:${module}>)
  endif()
  if(WIN32)
    list(APPEND options -DGUARDED=$<TARGET_PROPERTY:${module},VYR_MODEL_EXCEPTION_GUARD>)
  endif()
  add_test(NAME exports_${module}
           COMMAND ${CMAKE_COMMAND} ${check_tool} -DMODULE=$<TARGET_FILE:${module}> ${options} -P ${check_script})
  set_tests_properties(exports_${module} PROPERTIES LABELS exports)
endforeach()

# The shipped modules, built again from a copy of the sources elsewhere, must be the same bytes.
if(WIN32 AND VYR_STRIP_MODULES)
  list(JOIN VYR_MODULE_NAMES "," modules)
  add_test(NAME reproducible_modules
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/reproduce
                   -DPRESET=win32 -DSHIPPED_DIR=${CMAKE_BINARY_DIR}/bin -DMODULES=${modules}
                   -P ${CMAKE_CURRENT_LIST_DIR}/check-reproducible.cmake)
endif()
