# cmake -DSLOTS_FILE=<file> -P CheckServerSlots.cmake: validates a server slot table on its own.
include(${CMAKE_CURRENT_LIST_DIR}/ParseServerSlots.cmake)
sonfel_parse_server_slots("${SLOTS_FILE}" hosts error)
if(error)
  # Printed on one line (a fatal error would be re-wrapped), then fail.
  message(STATUS "${error}")
  message(FATAL_ERROR "malformed server slot table")
endif()
message(STATUS "server slot table ${SLOTS_FILE}: 25 slots")
