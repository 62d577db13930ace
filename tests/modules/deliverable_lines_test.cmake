# The deliverables list's reader: spacing as free as the compiler's, digits in names and folders,
# blank and comment lines passed over, any other line refused with itself and the form.
# cmake -P deliverable_lines_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/read-deliverable.cmake)

set(form "VYR_DELIVERABLE(name, Block, \"{signature}\", family/folder, \"caption\", 520|525, true|false)")
set(failures 0)
function(fail what)
  message(SEND_ERROR "${what}")
  math(EXPR n "${failures} + 1")
  set(failures ${n} PARENT_SCOPE)
endfunction()

# Each read line gives: name|block|signature|folder|caption|services|guarded
set(read
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false)"
    "payoff2|PayoffDifference|\"{SSDDDD}\"|results/payoff_difference|\"Выигрыш2.mdl\"|520|false"
    "VYR_DELIVERABLE(payoff2,  PayoffDifference,  \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520,  false)"
    "payoff2|PayoffDifference|\"{SSDDDD}\"|results/payoff_difference|\"Выигрыш2.mdl\"|520|false"
    "  VYR_DELIVERABLE (total2 ,\tWeightedTotal2,\"{SSMDD}\",results/weighted_total2 , \"Итог 2, взвешенный.mdl\",525,true )  // a note"
    "total2|WeightedTotal2|\"{SSMDD}\"|results/weighted_total2|\"Итог 2, взвешенный.mdl\"|525|true")
while(read)
  list(POP_FRONT read line expected)
  vyr_read_deliverable("${line}")
  string(JOIN "|" got "${deliverable_name}" "${deliverable_block}" "${deliverable_signature}"
         "${deliverable_folder}" "${deliverable_caption}" "${deliverable_services}" "${deliverable_guarded}")
  if(deliverable_error OR NOT got STREQUAL expected)
    fail("read\n  ${line}\nas\n  ${got}\nnot\n  ${expected}\n${deliverable_error}")
  endif()
endwhile()

foreach(line "" "   " "// The 22 deliverables" "  // VYR_DELIVERABLE(old, Old, \"{SS}\", results/old, \"Old.mdl\", 520, false)")
  vyr_read_deliverable("${line}")
  if(deliverable_name OR deliverable_error)
    fail("did not pass over\n  ${line}")
  endif()
endforeach()

foreach(line
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 521, false)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", payoff_difference, \"Выигрыш2.mdl\", 520, false)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{DDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false)"
    "VYR_DELIVERABLE(2payoff, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"\", 520, false)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false)"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false) x"
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 520, false);")
  vyr_read_deliverable("${line}")
  string(FIND "${deliverable_error}" "${line}" at_line)
  string(FIND "${deliverable_error}" "${form}" at_form)
  if(deliverable_name OR at_line EQUAL -1 OR at_form EQUAL -1)
    fail("did not refuse, with itself and the form,\n  ${line}\n${deliverable_error}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} lines read wrongly")
endif()
