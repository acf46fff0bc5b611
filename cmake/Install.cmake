# Installed layout: the binary, the menu entry, the same entry for KDE's
# shortcut daemon, the icons in the hicolor theme, the AppStream metainfo, the
# manual page, the Debian-style changelog, and what the desktops' launchers
# read: GNOME Shell's search provider, a D-Bus service to start us on demand,
# and KRunner's runner. Needs GNUInstallDirs.

# The day the version in project(VERSION) was released; bump the two together.
set(VELKARIN_RELEASE_DATE "2026-12-15")
set(VELKARIN_PACKAGE_MAINTAINER "Velkarin maintainers <maintainers@velkarin.org>"
    CACHE STRING "Maintainer named in the changelog and the Debian package")
# Software centres show both; the Debian package's Homepage field is the same.
set(VELKARIN_HOMEPAGE_URL "https://velkarin.org" CACHE STRING "Project home page, for the metainfo and the package")
if(VELKARIN_HOMEPAGE_URL STREQUAL "")
  # Build folders from before the homepage was required hold an empty value.
  set(VELKARIN_HOMEPAGE_URL "https://velkarin.org" CACHE STRING "Project home page, for the metainfo and the package" FORCE)
endif()
set(VELKARIN_DEVELOPER_ID "org.velkarin" CACHE STRING "The developer's reverse-DNS id in the metainfo")
set(VELKARIN_DEVELOPER_NAME "Velkarin maintainers" CACHE STRING "The developer's name in the metainfo")
if(NOT VELKARIN_HOMEPAGE_URL MATCHES "^https?://[^ ]+$")
  message(FATAL_ERROR "VELKARIN_HOMEPAGE_URL must be an http(s) URL: software centres require a homepage")
endif()
execute_process(COMMAND date -u -R -d "${VELKARIN_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE VELKARIN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(velkarin_desktop_out ${CMAKE_BINARY_DIR}/desktop)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/org.velkarin.Velkarin.desktop.in
               ${velkarin_desktop_out}/applications/${VELKARIN_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/org.velkarin.Velkarin.metainfo.xml.in
               ${velkarin_desktop_out}/metainfo/${VELKARIN_APP_ID}.metainfo.xml @ONLY)
# kglobalaccel only looks for default shortcuts in share/kglobalaccel; a
# relative link keeps one entry, wherever the prefix is.
# Where the running instance serves launchers (LauncherService::objectPath).
set(VELKARIN_SEARCH_PATH /org/velkarin/Velkarin/Search)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/org.velkarin.Velkarin.search-provider.ini.in
               ${velkarin_desktop_out}/search-providers/${VELKARIN_APP_ID}.search-provider.ini @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/org.velkarin.Velkarin.krunner.desktop.in
               ${velkarin_desktop_out}/krunner/${VELKARIN_APP_ID}.desktop @ONLY)
# The result kinds' icons for the launchers, in a grey that reads on light and
# dark lists (the panel tints its own copies).
foreach(kind repo:folder org:building)
  string(REPLACE ":" ";" pair ${kind})
  list(GET pair 0 name)
  list(GET pair 1 source)
  file(READ ${PROJECT_SOURCE_DIR}/resources/ui/icons/${source}.svg svg)
  string(REPLACE "#000" "#77767b" svg "${svg}")
  string(REPLACE "<rect " "<rect fill=\"#77767b\" " svg "${svg}")
  file(WRITE ${velkarin_desktop_out}/icons/${VELKARIN_APP_ID}-${name}.svg "${svg}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/velkarin.1.in ${velkarin_desktop_out}/velkarin.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/changelog.in ${velkarin_desktop_out}/changelog @ONLY)
# Compressed as Debian policy wants: best compression, no name or time stamp.
add_custom_command(OUTPUT ${velkarin_desktop_out}/velkarin.1.gz ${velkarin_desktop_out}/changelog.gz
                   COMMAND gzip -9nkf velkarin.1 changelog
                   DEPENDS ${velkarin_desktop_out}/velkarin.1 ${velkarin_desktop_out}/changelog
                   WORKING_DIRECTORY ${velkarin_desktop_out} VERBATIM)
add_custom_target(velkarin_docs ALL DEPENDS ${velkarin_desktop_out}/velkarin.1.gz ${velkarin_desktop_out}/changelog.gz)
file(MAKE_DIRECTORY ${velkarin_desktop_out}/kglobalaccel)
file(CREATE_LINK ../applications/${VELKARIN_APP_ID}.desktop
     ${velkarin_desktop_out}/kglobalaccel/${VELKARIN_APP_ID}.desktop SYMBOLIC)

if(TARGET velkarin)
  install(TARGETS velkarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(STATUS "No velkarin executable target: nothing to install in ${CMAKE_INSTALL_BINDIR}")
endif()

install(FILES ${velkarin_desktop_out}/applications/${VELKARIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${velkarin_desktop_out}/kglobalaccel/${VELKARIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kglobalaccel)
install(FILES ${velkarin_desktop_out}/metainfo/${VELKARIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/app/org.velkarin.Velkarin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VELKARIN_APP_ID}.svg)
# Tray hosts that follow the icon theme pick the monochrome one by this name.
install(FILES ${PROJECT_SOURCE_DIR}/resources/app/org.velkarin.Velkarin-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME ${VELKARIN_APP_ID}-symbolic.svg)
install(FILES ${velkarin_desktop_out}/velkarin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${velkarin_desktop_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velkarin)
install(FILES ${velkarin_desktop_out}/search-providers/${VELKARIN_APP_ID}.search-provider.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
# The bus starts the binary by its absolute path, which is known only when
# installing (cmake --install --prefix, or cpack's /usr): the file is written
# straight into the destination then, never into the build tree.
set(velkarin_service_code [=[
  set(bindir "@CMAKE_INSTALL_BINDIR@")
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  set(datadir "@CMAKE_INSTALL_DATADIR@")
  if(NOT IS_ABSOLUTE "${datadir}")
    set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
  endif()
  set(service "$ENV{DESTDIR}${datadir}/dbus-1/services/@VELKARIN_APP_ID@.service")
  message(STATUS "Installing: ${service}")
  file(WRITE "${service}" "[D-BUS Service]\nName=@VELKARIN_APP_ID@\nExec=${bindir}/velkarin\n")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${service}")
]=])
string(CONFIGURE "${velkarin_service_code}" velkarin_service_code @ONLY)
install(CODE "${velkarin_service_code}")
install(FILES ${velkarin_desktop_out}/krunner/${VELKARIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)
install(FILES ${velkarin_desktop_out}/icons/${VELKARIN_APP_ID}-repo.svg ${velkarin_desktop_out}/icons/${VELKARIN_APP_ID}-org.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
