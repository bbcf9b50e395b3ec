# Run while installing, when CMAKE_INSTALL_PREFIX is the prefix installed to
# (DESTDIR, as cpack uses it, is added by file(INSTALL)): writes the launcher
# and the menu entry with the installed paths in them, and installs them.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(ORVENDEL_PROGRAM "${prefix}/${ORVENDEL_BINDIR}/orvendel")
set(ORVENDEL_MENU_LAUNCHER "${prefix}/${ORVENDEL_LIBEXECDIR}/orvendel/orvendel-from-menu")
# A folder of their own for each place installed to, so that two installs at
# once (a test's and cpack's) never write each other's files.
string(MD5 place "$ENV{DESTDIR}${prefix}")
set(ORVENDEL_STAGING_DIR "${ORVENDEL_STAGING_DIR}/${place}")

configure_file("${ORVENDEL_PACKAGING_DIR}/orvendel-from-menu.in"
  "${ORVENDEL_STAGING_DIR}/orvendel-from-menu" @ONLY)
configure_file("${ORVENDEL_PACKAGING_DIR}/orvendel.desktop.in"
  "${ORVENDEL_STAGING_DIR}/orvendel.desktop" @ONLY)

file(INSTALL "${ORVENDEL_STAGING_DIR}/orvendel-from-menu"
  DESTINATION "${prefix}/${ORVENDEL_LIBEXECDIR}/orvendel"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(INSTALL "${ORVENDEL_STAGING_DIR}/orvendel.desktop"
  DESTINATION "${prefix}/${ORVENDEL_DATADIR}/applications")
