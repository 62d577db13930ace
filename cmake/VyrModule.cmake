# Turns each line of the deliverables list into one module: the framework, one block, its declaration.

set(VYR_MODULE_NAMES "" CACHE INTERNAL "")

function(vyr_add_block folder)
  get_filename_component(block ${folder} NAME)
  if(TARGET vyr_block_${block})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/blocks/${folder}/*.cpp)
  add_library(vyr_block_${block} OBJECT ${sources})
  target_include_directories(vyr_block_${block} PUBLIC ${CMAKE_SOURCE_DIR}/blocks/${folder})
  target_link_libraries(vyr_block_${block} PUBLIC vyr_framework)
endfunction()

function(vyr_add_module name block signature folder caption services guarded)
  get_filename_component(header ${folder} NAME)
  vyr_add_block(${folder})
  set(source ${CMAKE_BINARY_DIR}/modules/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// ${name}: generated from modules/deliverables.def
#include \"${header}.h\"
#include \"entry_point.h\"

VYR_MODULE(${block}, ${caption}, ${services}, ${guarded})
static_assert(std::string_view(vyr::${block}::signature) == ${signature});
")
  add_library(${name} MODULE ${source})
  target_link_libraries(${name} PRIVATE vyr_block_${header} vyr_framework)
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/module-win32.def)
    else()
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/module-win64.def)
    endif()
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.map)
    if(NOT VYR_SANITIZE AND NOT VYR_FUZZ AND NOT VYR_TSAN)  # sanitizer runtimes come with the host
      target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
  endif()
  set(VYR_MODULE_NAMES ${VYR_MODULE_NAMES} ${name} CACHE INTERNAL "")
endfunction()

# One module per VYR_DELIVERABLE(name, Block, "signature", folder, "caption", services, guard) line.
function(vyr_add_modules list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})  # an edit reconfigures
  file(STRINGS ${list} lines REGEX "^VYR_DELIVERABLE\\(" ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^VYR_DELIVERABLE\\(([a-z0-9_]+), ([A-Za-z]+), (\"{[SDM]+}\"), ([a-z_/]+), (\"[^\"]+\"), ([0-9]+), (true|false)\\)$")
      message(FATAL_ERROR "Malformed deliverable: ${line}")
    endif()
    vyr_add_module(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5}
                   ${CMAKE_MATCH_6} ${CMAKE_MATCH_7})
  endforeach()
endfunction()
