# The built icons of the small sizes, as ImageMagick decodes them, are the
# close-up traced by the game's own range loop, cut out of its whole frame and
# averaged down, pixel for pixel.
#   -DREFERENCE=<icon_reference> [-DEMULATOR=...] -DCONVERT=<convert> -DICON_DIR=<directory of the built icons>
#   -DSIZES=<size,size,...> -DWORK_DIR=...
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert was not found")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
string(REPLACE "," ";" sizes "${SIZES}")
set(pairs)
foreach(size IN LISTS sizes)
  execute_process(COMMAND "${CONVERT}" "${ICON_DIR}/${size}x${size}.png" -depth 8 "rgb:${WORK_DIR}/icon-${size}.rgb"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ImageMagick cannot read ${size}x${size}.png: ${errors}")
  endif()
  list(APPEND pairs icon-${size}.rgb ${size})
endforeach()
# One run for every size: under an emulator each start costs seconds.
execute_process(COMMAND ${EMULATOR} "${REFERENCE}" compare-close-up ${pairs}
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the icons of ${SIZES} pixels are not the traced close-up")
endif()
