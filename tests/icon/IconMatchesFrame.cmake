# The built icon at full size, as ImageMagick decodes it, is the game's first
# frame as the scalar tracer draws it, pixel for pixel.
#   -DREFERENCE=<icon_reference> [-DEMULATOR=...] -DCONVERT=<convert> -DICON=<png> -DSIZE=<side> -DWORK_DIR=...
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert was not found")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CONVERT}" "${ICON}" -depth 8 "rgb:${WORK_DIR}/icon.rgb"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ImageMagick cannot read ${ICON}: ${errors}")
endif()
execute_process(COMMAND ${EMULATOR} "${REFERENCE}" compare-frame icon.rgb ${SIZE}
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${ICON} is not the traced frame")
endif()
