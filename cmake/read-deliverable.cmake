# Reads modules/deliverables.def as the compiler reads it: any spacing between the parts, a caption that
# is any C string literal. A line is never held in a CMake list, so a caption's ; [ ] \ " $ and @ stay
# as written.

set(VYR_DELIVERABLE_FORM
    "VYR_DELIVERABLE(name, Block, \"{signature}\", family/folder, \"caption\", 520|525, true|false)")

# Sets deliverable_name, _block, _signature and _caption (both quoted), _folder, _services and
# _guarded in the caller's scope; deliverable_name is empty for a blank line or a // comment. A line
# that cannot be read sets deliverable_error to what to say: the line and the form it must have.
function(vyr_read_deliverable line)
  set(sp "[ \t\r]*")
  set(identifier "([A-Za-z_][A-Za-z0-9_]*)")
  # The caption: characters other than " and \, or \ and the character it escapes; not empty.
  set(fields ${identifier} ${identifier} "(\"{SS[SDM]*}\")" "([A-Za-z0-9_-]+/[A-Za-z0-9_-]+)"
             "(\"([^\"\\\\]|\\\\.)+\")" "(520|525)" "(true|false)")
  list(JOIN fields "${sp},${sp}" pattern)
  set(keys name block signature folder caption services guarded)
  foreach(key IN LISTS keys)
    set(deliverable_${key} "" PARENT_SCOPE)
  endforeach()
  set(deliverable_error "" PARENT_SCOPE)
  if(line MATCHES "^${sp}(//.*)?$")
    return()
  endif()
  if(NOT line MATCHES "^${sp}VYR_DELIVERABLE${sp}\\(${sp}${pattern}${sp}\\)${sp}(//.*)?$")
    set(deliverable_error "cannot read the line\n  ${line}\nA deliverable is one line of the form\n  ${VYR_DELIVERABLE_FORM}"
        PARENT_SCOPE)
    return()
  endif()
  set(groups 1 2 3 4 5 7 8)  # 6 is the caption's last character
  foreach(key k IN ZIP_LISTS keys groups)
    set(deliverable_${key} "${CMAKE_MATCH_${k}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Reads the list in file path. Sets deliverable_lines, the numbers of the lines that hold a
# deliverable, and for each such line n deliverable_<n>_name, _block, _signature, _folder, _caption,
# _services and _guarded in the caller's scope. At the first line that cannot be read it stops and
# sets deliverables_error to "<path>:<n>: " and what to say.
function(vyr_read_deliverables path)
  set(deliverables_error "" PARENT_SCOPE)
  file(READ "${path}" text)
  set(lines "")
  set(n 0)
  while(NOT text STREQUAL "")
    math(EXPR n "${n} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    vyr_read_deliverable("${line}")
    if(deliverable_error)
      set(deliverables_error "${path}:${n}: ${deliverable_error}" PARENT_SCOPE)
      break()
    elseif(NOT deliverable_name)
      continue()
    endif()
    list(APPEND lines ${n})
    foreach(key name block signature folder caption services guarded)
      set(deliverable_${n}_${key} "${deliverable_${key}}" PARENT_SCOPE)
    endforeach()
  endwhile()
  set(deliverable_lines ${lines} PARENT_SCOPE)
endfunction()

# Writes the source of one module; the caption goes in as it stands in the list.
function(vyr_write_module_source source name block signature header caption services guarded)
  set(guard_header "")
  if(guarded)
    set(guard_header "#include \"model_exception_guard.h\"\n")
  endif()
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT
"// ${name}: generated from modules/deliverables.def
#include \"${header}.h\"
#include \"entry_point.h\"
${guard_header}
VYR_MODULE(${block}, @caption@, ${services}, ${guarded})
static_assert(std::string_view(vyr::${block}::signature) == ${signature});
")
endfunction()
