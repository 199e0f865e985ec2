# The PNG writer's files as ImageMagick reads them: every sample decodes to
# the pixels it was written from.
#   -DREFERENCE=<icon_reference> [-DEMULATOR=...] -DCONVERT=<convert> -DWORK_DIR=...
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert was not found")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${EMULATOR} "${REFERENCE}" png-samples .
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the samples failed: ${result}")
endif()

file(GLOB samples "${WORK_DIR}/*.png")
if(NOT samples)
  message(FATAL_ERROR "no samples were written")
endif()
set(failures 0)
foreach(png IN LISTS samples)
  get_filename_component(name "${png}" NAME_WE)
  execute_process(COMMAND "${CONVERT}" "${png}" -depth 8 "rgb:${WORK_DIR}/${name}.decoded"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/${name}.decoded" "${WORK_DIR}/${name}.rgb"
    RESULT_VARIABLE differ)
  if(NOT result EQUAL 0 OR NOT differ EQUAL 0)
    message(SEND_ERROR "${name}.png does not decode to its pixels ${errors}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${name}: ok")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} sample(s) failed")
endif()
