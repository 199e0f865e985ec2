# Packages for players: a .deb on Linux, a .zip on Windows (`cpack` in the
# build directory). Both hold what the install rules install.

set(CPACK_PACKAGE_NAME lumivolley)
set(CPACK_PACKAGE_VENDOR "Lumivolley developers")
set(CPACK_PACKAGE_CONTACT "Lumivolley developers <developers@lumivolley.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player paddle-and-ball game, ray traced in software")
set(CPACK_PACKAGE_DESCRIPTION
  "Each player moves a paddle at one end of a walled table and keeps the ball\n\
from leaving past it. Every frame is ray traced on all processor cores, lit by\n\
a moving light with shadows and highlights. Two players share one keyboard, or\n\
play over the network (TCP port 4523), with port mapping on home routers that\n\
speak UPnP, PCP or NAT-PMP.\n\
.\n\
The package also holds lumivolley-meet, a meeting point for two players whose\n\
routers open nothing (TCP port 4524): it hands out invite codes, tells both\n\
games where the other is, and relays the match when they cannot connect. Its\n\
systemd unit, lumivolley-meet.service, is installed but not enabled.")
set(CPACK_STRIP_FILES ON)

# windows_text(<file> <name>): installs the file of this folder as <name>
# beside the program, word for word but with CR LF line ends.
function(windows_text file name)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/${file} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name} DESTINATION .)
endfunction()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME lumivolley-${PROJECT_VERSION}-windows-x86_64)
  # The texts beside the program end their lines with CR LF, so that every
  # Notepad shows them as lines: the read-me, which names the version, the
  # licence and the change log.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  windows_text(copyright LICENSE.txt)
  windows_text(changelog CHANGELOG.txt)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links (SDL, OpenGL, the C++ runtime) become the
  # package's dependencies, as dpkg-shlibdeps reads them from the binary.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # SDL opens the OpenGL library (libGL.so.1) only at run time, where the
  # scan of the binary cannot see it. CPack adds the scan's findings to these.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianLayout.cmake)
  set(CPACK_LUMIVOLLEY_MEET_UNIT ${CMAKE_CURRENT_LIST_DIR}/lumivolley-meet.service)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CPACK_LUMIVOLLEY_MEET_UNIT})

  # Every Debian package carries its copyright, a change log and a manual
  # page for each program, the latter compressed (without a time stamp, so
  # that builds of the same sources give the same bytes). The meeting point's
  # page is in section 6 beside the game's, as the program is in /usr/games
  # and any user may run it.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/lumivolley)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir})
  foreach(file changelog lumivolley.6 lumivolley-meet.6)
    execute_process(COMMAND gzip -9 --no-name --stdout ${CMAKE_CURRENT_LIST_DIR}/${file}
      OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file})
  endforeach()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lumivolley.6.gz ${CMAKE_CURRENT_BINARY_DIR}/lumivolley-meet.6.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

include(CPack)
