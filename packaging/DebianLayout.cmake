# Run by CPack on the Debian package's staged files, to put them where Debian
# keeps them: the programs of games in /usr/games, which is on every user's
# PATH, and the meeting point's service unit among the units of packages,
# /usr/lib/systemd/system. The unit comes only with the package, as it names
# the program by its path there; a plain `cmake --install` leaves it out.
foreach(name lumivolley lumivolley-meet)
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/${name}")
  if(NOT programs)
    message(FATAL_ERROR "no bin/${name} among the staged files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  endif()
  foreach(program IN LISTS programs)
    get_filename_component(bin_dir "${program}" DIRECTORY)
    get_filename_component(prefix "${bin_dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${prefix}/games")
    file(RENAME "${program}" "${prefix}/games/${name}")
    file(GLOB left "${bin_dir}/*")
    if(NOT left)
      file(REMOVE_RECURSE "${bin_dir}")
    endif()
    # Installed, not enabled: no link in a .wants folder, no maintainer
    # script that would make one.
    if(name STREQUAL "lumivolley-meet")
      file(COPY "${CPACK_LUMIVOLLEY_MEET_UNIT}" DESTINATION "${prefix}/lib/systemd/system"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endforeach()
