# sonfel_add_test(NAME name LABEL unit|gui|engine|e2e SOURCES ... LIBS ... [TIMEOUT s]
#                 [ARGS ...] [BESIDE_OTHERS])
# Builds one Qt Test executable and registers it with CTest under its label, run with ARGS.
# gui, engine and e2e tests need a display; the test command runs CTest under xvfb-run.
# A test runs alone unless BESIDE_OTHERS says it may share the machine with other such tests:
# the GUI tests share one display, and many tests hold wall-clock bounds.
function(sonfel_add_test)
  cmake_parse_arguments(T "BESIDE_OTHERS" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(beside "")
  if(T_BESIDE_OTHERS)
    set(beside BESIDE_OTHERS)
  endif()
  sonfel_register_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS} LABEL ${T_LABEL}
                       TIMEOUT ${T_TIMEOUT} ${beside})
endfunction()

# sonfel_register_test(NAME name COMMAND executable args... LABEL label [TIMEOUT s]
#                      [ENVIRONMENT var=value...] [BESIDE_OTHERS])
# Registers one more run of a test executable, e.g. a shard of its table of cases.
function(sonfel_register_test)
  cmake_parse_arguments(T "BESIDE_OTHERS" "NAME;LABEL;TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env ${T_ENVIRONMENT})
  if(T_LABEL STREQUAL "unit")
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(serial TRUE)
  if(T_BESIDE_OTHERS)
    set(serial FALSE)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${env}" RUN_SERIAL ${serial})
endfunction()
