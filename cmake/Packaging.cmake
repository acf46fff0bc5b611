# Debian package: cpack -G DEB (in the build folder) makes
# velkarin_<version>_<arch>.deb from the install rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velkarin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines under 80 characters: dpkg shows them as they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Velkarin lives in the tray. Press Ctrl+Super+G anywhere, type a few\n"
       "letters, press Return, and the GitHub repository or organisation you\n"
       "meant opens in your browser. The GitHub token is kept in the desktop\n"
       "keyring (Secret Service); the catalogue is synced in the background and\n"
       "cached, so search works the moment it starts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELKARIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELKARIN_HOMEPAGE_URL}")
# Libraries the binary links come from dpkg-shlibdeps. Added by hand only what
# is used without being linked: xdg-open opens the browser, and Qt loads the
# SVG icon engine as a plug-in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libqt6svg6, qt6-wayland")
# Without a Secret Service provider the token cannot be kept: GNOME's keyring,
# Plasma 5's or Plasma 6's wallet daemon, or KeePassXC.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin | kwallet6 | keepassxc")
# Plain GNOME Shell shows no tray icons without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")

include(CPack)
