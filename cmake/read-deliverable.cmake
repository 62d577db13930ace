# Reads one line of modules/deliverables.def as the compiler reads it: any spacing between the parts.

set(VYR_DELIVERABLE_FORM
    "VYR_DELIVERABLE(name, Block, \"{signature}\", family/folder, \"caption\", 520|525, true|false)")

# Sets deliverable_name, _block, _signature and _caption (both quoted), _folder, _services and
# _guarded in the caller's scope; deliverable_name is empty for a blank line or a // comment. A line
# that cannot be read sets deliverable_error to what to say: the line and the form it must have.
function(vyr_read_deliverable line)
  set(sp "[ \t\r]*")
  set(identifier "([A-Za-z_][A-Za-z0-9_]*)")
  set(fields ${identifier} ${identifier} "(\"{SS[SDM]*}\")" "([A-Za-z0-9_-]+/[A-Za-z0-9_-]+)" "(\"[^\"]+\")"
             "(520|525)" "(true|false)")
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
  set(k 0)
  foreach(key IN LISTS keys)
    math(EXPR k "${k} + 1")
    set(deliverable_${key} "${CMAKE_MATCH_${k}}" PARENT_SCOPE)
  endforeach()
endfunction()
