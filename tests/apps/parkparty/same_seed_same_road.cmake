# Two runs of one route with one seed, each from an empty data folder, print the same summary
# and end the same way. Run with -DPARKPARTY=<binary> -DWORK=<folder> -DROUTE=<route>.
foreach(run a b)
  file(REMOVE_RECURSE ${WORK}/${run})
  execute_process(COMMAND ${PARKPARTY} play --autopilot ${ROUTE} --seed 7 --data ${WORK}/${run}
                  OUTPUT_VARIABLE out_${run} ERROR_QUIET RESULT_VARIABLE code_${run})
  # The last line holds the wall time, which differs from run to run.
  string(REGEX REPLACE "parkparty play > [^\n]*\n?" "" summary_${run} "${out_${run}}")
endforeach()
if(NOT code_a STREQUAL code_b)
  message(FATAL_ERROR "the runs ended differently: ${code_a} and ${code_b}")
endif()
if(NOT summary_a STREQUAL summary_b)
  message(FATAL_ERROR "the summaries differ:\n${summary_a}\n---\n${summary_b}")
endif()
if(NOT summary_a MATCHES "summary > legs played: title")
  message(FATAL_ERROR "the route did not get past the title:\n${summary_a}")
endif()
message(STATUS "same summary twice:\n${summary_a}")
