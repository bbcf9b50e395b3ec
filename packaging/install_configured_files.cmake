# Run while installing, when CMAKE_INSTALL_PREFIX is the prefix installed to
# (DESTDIR, as cpack uses it, is added by file(INSTALL)): writes the files
# that name other installed files by their installed paths, and installs
# them. The update script and the timer's units always (they belong to the
# command line); the menu entry and its launcher when the window is built
# (ORVENDEL_WITH_WINDOW).
#
# The units go where systemd's user manager looks for them
# (`systemd-analyze --user unit-paths`): for /usr and /usr/local, its own
# lib/systemd/user there, read whatever the environment says; for any other
# prefix, share/systemd/user, read as $XDG_DATA_HOME/systemd/user for
# ~/.local (~/.local/share/systemd/user) and for any prefix whose share is
# in $XDG_DATA_DIRS.
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(user_unit_dir "${prefix}/lib/systemd/user")
else()
  set(user_unit_dir "${prefix}/share/systemd/user")
endif()
set(libexec_dir "${prefix}/${ORVENDEL_LIBEXECDIR}/orvendel")
set(ORVENDEL_PROGRAM "${prefix}/${ORVENDEL_BINDIR}/orvendel")
set(ORVENDEL_CLI "${prefix}/${ORVENDEL_BINDIR}/orvendel-cli")
set(ORVENDEL_MUSIC_FOLDER "${libexec_dir}/orvendel-music-folder")
set(ORVENDEL_UPDATE "${libexec_dir}/orvendel-update")
set(ORVENDEL_MENU_LAUNCHER "${libexec_dir}/orvendel-from-menu")
# A folder of their own for each place installed to, so that two installs at
# once (a test's and cpack's) never write each other's files.
string(MD5 place "$ENV{DESTDIR}${prefix}")
set(staging_dir "${ORVENDEL_STAGING_DIR}/${place}")

# Writes FILE from FILE.in with the paths above and installs it into
# DESTINATION, as a program when PROGRAM is given.
function(install_configured file destination)
  cmake_parse_arguments(PARSE_ARGV 2 as "PROGRAM" "" "")
  configure_file("${ORVENDEL_PACKAGING_DIR}/${file}.in" "${staging_dir}/${file}" @ONLY)
  if(as_PROGRAM)
    set(permissions FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  file(INSTALL "${staging_dir}/${file}" DESTINATION "${destination}" ${permissions})
endfunction()

install_configured(orvendel-update "${libexec_dir}" PROGRAM)
install_configured(orvendel-update.service "${user_unit_dir}")
file(INSTALL "${ORVENDEL_PACKAGING_DIR}/orvendel-update.timer" DESTINATION "${user_unit_dir}")
if(ORVENDEL_WITH_WINDOW)
  install_configured(orvendel-from-menu "${libexec_dir}" PROGRAM)
  install_configured(orvendel.desktop "${prefix}/${ORVENDEL_DATADIR}/applications")
endif()
