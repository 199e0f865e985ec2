# Runs the program once per *.in file of CASES_DIR with that file as standard
# input and compares its standard output with the matching *.out file.
# Each run also has to exit with 0 and leave a profile file.
#   -DPROGRAM=... [-DEMULATOR=...] -DCASES_DIR=... -DWORK_DIR=...
file(GLOB inputs "${CASES_DIR}/*.in")
if(NOT inputs)
  message(FATAL_ERROR "no transcript cases in ${CASES_DIR}")
endif()

set(failures 0)
foreach(input IN LISTS inputs)
  get_filename_component(case "${input}" NAME_WE)
  set(run_dir "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${run_dir}")
  file(MAKE_DIRECTORY "${run_dir}")

  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}"
    WORKING_DIRECTORY "${run_dir}"
    INPUT_FILE "${input}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 180)
  string(REPLACE "\r" "" output "${output}")
  file(READ "${CASES_DIR}/${case}.out" expected)

  if(NOT result EQUAL 0)
    message(SEND_ERROR "${case}: exit code ${result}\n${errors}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output STREQUAL expected)
    file(WRITE "${run_dir}/actual.out" "${output}")
    message(SEND_ERROR "${case}: transcript differs from ${case}.out; see ${run_dir}/actual.out\n--- got:\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT EXISTS "${run_dir}/_profile.txt")
    message(SEND_ERROR "${case}: no _profile.txt was written")
    math(EXPR failures "${failures} + 1")
  else()
    file(READ "${run_dir}/_profile.txt" profile LIMIT 22)
    if(NOT profile MATCHES "^Profile File Started\\.")
      message(SEND_ERROR "${case}: _profile.txt starts with '${profile}'")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${case}: ok")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} transcript case(s) failed")
endif()
