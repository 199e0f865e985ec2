# The built .ico as ImageMagick reads it: the sizes Windows shows, each
# picture the same as the PNG of its size.
#   -DCONVERT=<convert> -DICON_DIR=<directory of the built icons> -DWORK_DIR=...
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert was not found")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ico "${ICON_DIR}/lumivolley.ico")
execute_process(COMMAND "${CONVERT}" "${ico}" -format "%wx%h;" info:
  OUTPUT_VARIABLE sizes RESULT_VARIABLE result ERROR_VARIABLE errors)
string(REGEX REPLACE ";$" "" sizes "${sizes}")
if(NOT result EQUAL 0 OR NOT sizes STREQUAL "16x16;32x32;48x48;256x256")
  message(FATAL_ERROR "${ico} holds '${sizes}' ${errors}")
endif()

set(index 0)
foreach(size IN LISTS sizes)
  execute_process(COMMAND "${CONVERT}" "${ico}[${index}]" -depth 8 "rgb:${WORK_DIR}/ico-${size}.rgb"
    RESULT_VARIABLE ico_result)
  execute_process(COMMAND "${CONVERT}" "${ICON_DIR}/${size}.png" -depth 8 "rgb:${WORK_DIR}/png-${size}.rgb"
    RESULT_VARIABLE png_result)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/ico-${size}.rgb" "${WORK_DIR}/png-${size}.rgb"
    RESULT_VARIABLE differ)
  if(NOT ico_result EQUAL 0 OR NOT png_result EQUAL 0 OR NOT differ EQUAL 0)
    message(FATAL_ERROR "the ${size} picture of ${ico} differs from ${size}.png")
  endif()
  message(STATUS "${size}: ok")
  math(EXPR index "${index} + 1")
endforeach()
