# velkarin_wayland_protocol(TARGET XML NAME)
# Generates the client code of the Wayland protocol XML with wayland-scanner
# (NAME-client-protocol.h and NAME-protocol.c in the target's binary folder)
# and adds it to TARGET.
function(velkarin_wayland_protocol target xml name)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}-client-protocol.h)
  set(code ${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c)
  add_custom_command(
    OUTPUT ${header} ${code}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  target_sources(${target} PRIVATE ${header} ${code})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# velkarin_qt_wayland_protocols(TARGET XML...)
# Generates the client code of each protocol and Qt's C++ classes for it
# (qwayland-NAME.h: QtWayland::<interface>, for QWaylandClientExtensionTemplate)
# and adds them to TARGET. Needs Qt6's WaylandClient component (qt6-wayland-dev
# and qt6-wayland-dev-tools).
function(velkarin_qt_wayland_protocols target)
  qt6_generate_wayland_protocol_client_sources(${target} FILES ${ARGN})
endfunction()
