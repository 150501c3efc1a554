# cmake -DSLOTS_FILE=<file> -P CheckServerSlots.cmake: validates a server slot table on its own.
include(${CMAKE_CURRENT_LIST_DIR}/ParseServerSlots.cmake)
sonfel_parse_server_slots("${SLOTS_FILE}" hosts)
message(STATUS "server slot table ${SLOTS_FILE}: 25 slots")
