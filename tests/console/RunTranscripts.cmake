# Runs the program once per *.in file of CASES_DIR with that file as standard
# input and compares its standard output with the matching *.out file.
# A case may also have:
#   <case>.args  the program's arguments, one a line
#   <case>.code  the expected exit code (0 without the file)
#   <case>.err   the expected standard error (otherwise it is not compared)
# "@PROJECT_VERSION@" in an expected text stands for the program's version.
# Every run also has to leave a profile file: the profiler starts it when the
# program is loaded, whatever the arguments.
#   -DPROGRAM=... [-DEMULATOR=...] -DCASES_DIR=... -DWORK_DIR=... -DPROJECT_VERSION=...
file(GLOB inputs "${CASES_DIR}/*.in")
if(NOT inputs)
  message(FATAL_ERROR "no transcript cases in ${CASES_DIR}")
endif()

function(read_expected path result)
  file(READ "${path}" text)
  string(CONFIGURE "${text}" text @ONLY)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(input IN LISTS inputs)
  get_filename_component(case "${input}" NAME_WE)
  set(run_dir "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${run_dir}")
  file(MAKE_DIRECTORY "${run_dir}")

  set(arguments "")
  if(EXISTS "${CASES_DIR}/${case}.args")
    file(STRINGS "${CASES_DIR}/${case}.args" arguments)
  endif()
  set(expected_code 0)
  if(EXISTS "${CASES_DIR}/${case}.code")
    file(STRINGS "${CASES_DIR}/${case}.code" expected_code LIMIT_COUNT 1)
  endif()

  execute_process(
    COMMAND ${EMULATOR} "${PROGRAM}" ${arguments}
    WORKING_DIRECTORY "${run_dir}"
    INPUT_FILE "${input}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 180)
  string(REPLACE "\r" "" output "${output}")
  string(REPLACE "\r" "" errors "${errors}")
  read_expected("${CASES_DIR}/${case}.out" expected)
  set(expected_errors "${errors}")
  if(EXISTS "${CASES_DIR}/${case}.err")
    read_expected("${CASES_DIR}/${case}.err" expected_errors)
  endif()

  if(NOT result STREQUAL expected_code)
    message(SEND_ERROR "${case}: exit code ${result}, expected ${expected_code}\n${errors}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT output STREQUAL expected)
    file(WRITE "${run_dir}/actual.out" "${output}")
    message(SEND_ERROR "${case}: transcript differs from ${case}.out; see ${run_dir}/actual.out\n--- got:\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT errors STREQUAL expected_errors)
    file(WRITE "${run_dir}/actual.err" "${errors}")
    message(SEND_ERROR "${case}: standard error differs from ${case}.err; see ${run_dir}/actual.err\n--- got:\n${errors}")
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
