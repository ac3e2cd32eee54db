# The Debian package of both programs (scripts/package builds it). Its library dependencies are
# computed from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kalvora developers")
set(CPACK_PACKAGE_CONTACT "The Kalvora developers <developers@kalvora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "economic calendar overlay for traders")
# The long description; CPack puts the summary before it and indents it as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION "Kalvora downloads the week's economic calendar, keeps the last copy on
disk, and draws the selected events as a table on a borderless overlay that
stays on top of the trading terminal. Only the text is drawn: the rest of the
overlay lets the window beneath show through and receive the mouse clicks.
The overlay can follow the window beneath it.

Two alarms flash a picture and play a sound minutes before an event, and a
plain-text pause file tells automated trading programs which events are
coming. kalvora-pausefile writes the same pause file on a server without a
display, as a systemd user service.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kalvora.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories are owned by root and not writable by others, whatever the build's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
