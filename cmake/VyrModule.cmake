# Turns each line of the deliverables list into one module: the framework, one block, its declaration.

include(${CMAKE_CURRENT_LIST_DIR}/read-deliverable.cmake)

set(VYR_MODULE_NAMES "" CACHE INTERNAL "")

# Module code is built without exceptions or RTTI, so that no C++ runtime is linked in; a module with
# the model exception guard keeps exceptions, and its framework and block objects are built with them.
# Unused functions fall away at the link.
add_library(vyr_module_options INTERFACE)
target_compile_options(vyr_module_options INTERFACE -fno-rtti -ffunction-sections -fdata-sections)
target_link_libraries(vyr_module_options INTERFACE vyr_options)

function(vyr_variant_suffix guarded out)
  if(guarded)
    set(${out} _eh PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The framework's objects for one exception setting: vyr_framework_module or vyr_framework_module_eh.
function(vyr_add_framework_objects guarded)
  vyr_variant_suffix(${guarded} suffix)
  set(target vyr_framework_module${suffix})
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} OBJECT ${VYR_FRAMEWORK_SOURCES} ${CMAKE_SOURCE_DIR}/framework/runtime.cpp)
  target_link_libraries(${target} PUBLIC vyr_framework_headers vyr_module_options)
  if(NOT guarded)
    target_compile_options(${target} PUBLIC -fno-exceptions)
  endif()
endfunction()

function(vyr_add_block folder guarded)
  get_filename_component(block ${folder} NAME)
  vyr_variant_suffix(${guarded} suffix)
  set(target vyr_block_${block}${suffix})
  if(TARGET ${target})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/blocks/${folder}/*.cpp)
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/blocks/${folder})
  target_link_libraries(${target} PUBLIC vyr_framework_module${suffix})
endfunction()

function(vyr_add_module name block signature folder caption services guarded)
  get_filename_component(header ${folder} NAME)
  vyr_variant_suffix(${guarded} suffix)
  vyr_add_framework_objects(${guarded})
  vyr_add_block(${folder} ${guarded})
  set(source ${CMAKE_BINARY_DIR}/modules/${name}.cpp)
  vyr_write_module_source(${source} ${name} ${block} ${signature} ${header} "${caption}" ${services} ${guarded})
  add_library(${name} MODULE ${source})
  target_link_libraries(${name} PRIVATE vyr_block_${header}${suffix} vyr_framework_module${suffix})
  set_target_properties(${name} PROPERTIES PREFIX "" VYR_MODEL_EXCEPTION_GUARD ${guarded})
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/module-win32.def)
    else()
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/module-win64.def)
    endif()
    # No build time in the image: the COFF header and the export directory get a zero time stamp.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.map)
    if(NOT VYR_SANITIZE AND NOT VYR_FUZZ AND NOT VYR_TSAN)  # sanitizer runtimes come with the host
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
  endif()
  if(VYR_STRIP_MODULES)
    # What ships has no symbol table; a copy with symbols stays in symbols/ for the export checks.
    # strip writes the current time into a PE header unless SOURCE_DATE_EPOCH names another.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/symbols/$<TARGET_FILE_NAME:${name}>
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${name}>
      VERBATIM)
  endif()
  add_dependencies(vyr_modules ${name})
  set(VYR_MODULE_NAMES ${VYR_MODULE_NAMES} ${name} CACHE INTERNAL "")
endfunction()

# One module per VYR_DELIVERABLE line; a line that cannot be read stops the configuration.
function(vyr_add_modules list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})  # an edit reconfigures
  add_custom_target(vyr_modules)  # every module: cmake --build ... --target vyr_modules
  vyr_read_deliverables("${list}")
  if(deliverables_error)
    message(FATAL_ERROR "${deliverables_error}")
  endif()
  set(folders "")
  foreach(n IN LISTS deliverable_lines)
    list(APPEND folders ${deliverable_${n}_folder})
    vyr_add_module(${deliverable_${n}_name} ${deliverable_${n}_block} ${deliverable_${n}_signature}
                   ${deliverable_${n}_folder} "${deliverable_${n}_caption}" ${deliverable_${n}_services}
                   ${deliverable_${n}_guarded})
  endforeach()

  # blocks.h: every block's header, for a test that asks a block's declaration what its module does.
  list(REMOVE_DUPLICATES folders)
  set(includes "")
  foreach(folder IN LISTS folders)
    get_filename_component(header ${folder} NAME)
    string(APPEND includes "#include \"${folder}/${header}.h\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/modules/blocks.h
       CONTENT "// Every block of modules/deliverables.def: generated\n#pragma once\n${includes}")
endfunction()
