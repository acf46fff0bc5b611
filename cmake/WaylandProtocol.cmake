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
