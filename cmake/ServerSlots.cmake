# Fixes the 25 server slot hosts at build time from SONFEL_SERVER_SLOTS.
include(${CMAKE_CURRENT_LIST_DIR}/ParseServerSlots.cmake)
sonfel_parse_server_slots("${SONFEL_SERVER_SLOTS}" SONFEL_SLOT_HOSTS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SONFEL_SERVER_SLOTS}")
set(SONFEL_SLOT_ROWS "")
set(number 0)
foreach(host IN LISTS SONFEL_SLOT_HOSTS)
  math(EXPR number "${number} + 1")
  string(APPEND SONFEL_SLOT_ROWS "    ServerSlot{${number}, QStringLiteral(\"${host}\")},\n")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/src/catalogue/server_slot_table.cpp.in
               ${CMAKE_BINARY_DIR}/generated/server_slot_table.cpp @ONLY)
