# Installs the build into a prefix of its own and compares what lands there
# with what an installation holds; on Linux the desktop entry must also pass
# desktop-file-validate without a remark.
#   -DBUILD_DIR=... -DWORK_DIR=... -DWINDOWS=<bool> [-DDESKTOP_FILE_VALIDATE=<program>]
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed:\n${output}${errors}")
endif()

if(WINDOWS)
  set(expected bin/lumivolley.exe bin/lumivolleyw.exe bin/lumivolley-meet.exe README.txt LICENSE.txt CHANGELOG.txt)
else()
  # The meeting point's service unit comes only with the Debian package
  # (packaging/DebianLayout.cmake).
  set(expected bin/lumivolley bin/lumivolley-meet share/applications/lumivolley.desktop
    share/metainfo/io.github.lumivolley.lumivolley.metainfo.xml
    share/doc/lumivolley/copyright share/doc/lumivolley/changelog.gz
    share/man/man6/lumivolley.6.gz share/man/man6/lumivolley-meet.6.gz)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/lumivolley.png)
  endforeach()
endif()
file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

if(NOT WINDOWS)
  if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate was not found (package desktop-file-utils)")
  endif()
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${WORK_DIR}/share/applications/lumivolley.desktop"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # Warnings and hints leave the exit code 0; a tidy entry has none.
  if(NOT result EQUAL 0 OR output OR errors)
    message(FATAL_ERROR "the desktop entry is not valid:\n${output}${errors}")
  endif()
endif()
