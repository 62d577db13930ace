# The deliverables list's reader: spacing as free as the compiler's, digits in names and folders, a
# caption that is any C string literal, blank and comment lines passed over, any other line refused
# with itself and the form; a whole list read line by line, a refused line named by its number; the
# module source holding the caption as written.
# cmake -P deliverable_lines_test.cmake
cmake_minimum_required(VERSION 3.25)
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
    "total2|WeightedTotal2|\"{SSMDD}\"|results/weighted_total2|\"Итог 2, взвешенный.mdl\"|525|true"
    "VYR_DELIVERABLE(total2, WeightedTotal, \"{SSMDD}\", results/weighted_total, \"Итог \\\"2\\\" \\\\ \\x41.mdl\", 520, false)"
    "total2|WeightedTotal|\"{SSMDD}\"|results/weighted_total|\"Итог \\\"2\\\" \\\\ \\x41.mdl\"|520|false")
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
    "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2\\\", 520, false)"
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

# The whole list: a caption with CMake's list characters, escapes and configure references keeps its
# bytes and the lines after it apart; a refused line is named by its number.
set(caption "\"Итог; [2 \\\"в\\\" \\\\ \${name} @name@.mdl\"")
set(list "${CMAKE_CURRENT_BINARY_DIR}/deliverable_lines_test.def")
string(CONCAT text "// The deliverables\n"
       "VYR_DELIVERABLE(total2, WeightedTotal, \"{SSMDD}\", results/weighted_total, ${caption}, 520, false)\n"
       "\n"
       "VYR_DELIVERABLE(payoff2, PayoffDifference, \"{SSDDDD}\", results/payoff_difference, \"Выигрыш2.mdl\", 525, true)")
file(WRITE "${list}" "${text}")
vyr_read_deliverables("${list}")
string(JOIN "|" got "${deliverable_lines}" "${deliverable_2_name}" "${deliverable_2_caption}" "${deliverable_2_services}"
       "${deliverable_4_name}" "${deliverable_4_caption}" "${deliverable_4_services}" "${deliverable_4_guarded}")
string(JOIN "|" expected "2;4" total2 "${caption}" 520 payoff2 "\"Выигрыш2.mdl\"" 525 true)
if(deliverables_error OR NOT got STREQUAL expected)
  fail("read the list\n${text}\nas\n  ${got}\nnot\n  ${expected}\n${deliverables_error}")
endif()

file(APPEND "${list}" "\n  VYR_DELIVERABLE(payoff3)\n")
vyr_read_deliverables("${list}")
string(FIND "${deliverables_error}" "${list}:5: cannot read the line\n    VYR_DELIVERABLE(payoff3)\n" at)
if(NOT at EQUAL 0)
  fail("did not name line 5 of\n${text}\n  VYR_DELIVERABLE(payoff3)\nbut said\n${deliverables_error}")
endif()
file(REMOVE "${list}")

# The module's source holds the caption as the list does.
set(source "${CMAKE_CURRENT_BINARY_DIR}/deliverable_lines_test.cpp")
vyr_write_module_source(${source} total2 WeightedTotal "\"{SSMDD}\"" weighted_total "${caption}" 520 false)
file(READ ${source} generated)
file(REMOVE ${source})
string(FIND "${generated}" "\nVYR_MODULE(WeightedTotal, ${caption}, 520, false)\n" at)
if(at EQUAL -1)
  fail("wrote the caption\n  ${caption}\nas\n${generated}")
endif()

if(failures)
  message(FATAL_ERROR "${failures} lines read wrongly")
endif()
