# The Debian package: `cpack -G DEB` in the build directory makes tidewell_VERSION_ARCH.deb from
# the install rules, its dependencies computed from the programs' libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VENDOR "Orvane Inc")
set(CPACK_PACKAGE_CONTACT "Orvane Inc <support@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FTP client that copies by dragging between two regions")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvane.example/tidewell")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by Qt at run time, so no library names them: the platform plugins (X11, Wayland) and
# the SVG icon engine that draws every icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Where saved passwords go (Secret Service); without one they stay in the profile file.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; the summary above is its first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Tidewell shows two regions in one window, one above the other. Each browses a\n"
       "machine, this one or an FTP server, with a directory tree and a file list.\n"
       "Dragging files or whole directory trees from one region to the other copies\n"
       "them, with progress, Cancel and a question before anything is overwritten.\n"
       "Copies between two servers stream from one to the other; every file takes its\n"
       "name only once it arrived whole; FTP over TLS is checked, and passwords are\n"
       "kept in the desktop keyring.\n"
       "\n"
       "tidewell-cli lists and copies with the same code from scripts.")
include(CPack)
