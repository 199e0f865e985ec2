# The built icons, as ImageMagick decodes them, pixel for pixel: the full size
# is the game's first frame as the scalar tracer draws it, the small sizes are
# the close-up, cut out of its whole frame as the scalar tracer draws it and
# averaged down.
#   -DREFERENCE=<icon_reference> [-DEMULATOR=...] -DCONVERT=<convert> -DICON_DIR=<directory of the built icons>
#   -DFRAME_SIZE=<side> -DCLOSE_UP_SIZES=<side,side,...> -DWORK_DIR=...
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert was not found")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
string(REPLACE "," ";" close_up_sizes "${CLOSE_UP_SIZES}")
set(triples)
foreach(size IN ITEMS ${FRAME_SIZE} LISTS close_up_sizes)
  execute_process(COMMAND "${CONVERT}" "${ICON_DIR}/${size}x${size}.png" -depth 8 "rgb:${WORK_DIR}/icon-${size}.rgb"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ImageMagick cannot read ${size}x${size}.png: ${errors}")
  endif()
  if(size EQUAL FRAME_SIZE)
    list(APPEND triples frame icon-${size}.rgb ${size})
  else()
    list(APPEND triples close-up icon-${size}.rgb ${size})
  endif()
endforeach()
# One run for every size: under an emulator each start costs seconds.
execute_process(COMMAND ${EMULATOR} "${REFERENCE}" compare ${triples}
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the built icons are not the traced frame and close-up")
endif()
