# Writes one add_test per QtTest function of EXE into OUT (run after each build).
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_RUNTIME_DIR} ${RUNTIME_DIR})
execute_process(COMMAND ${EXE} -functions
  OUTPUT_VARIABLE listed RESULT_VARIABLE code TIMEOUT 60)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${code})")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(launcher "")
set(lock "")
foreach(arg IN LISTS LAUNCHER)
  string(APPEND launcher "[=[${arg}]=] ")
endforeach()
if(launcher)
  # One X server at a time: parallel xvfb-run -a can pick the same display.
  set(lock " RESOURCE_LOCK xvfb")
endif()
set(content "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(fn ${CMAKE_MATCH_1})
    set(test ${NAME}.${fn})
    string(APPEND content
      "add_test([=[${test}]=] ${launcher}[=[${EXE}]=] [=[${fn}]=])\n"
      "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT} "
      "ENVIRONMENT [=[QT_QPA_PLATFORM=${PLATFORM};XDG_RUNTIME_DIR=${RUNTIME_DIR};LSAN_OPTIONS=suppressions=${SUPPRESSIONS}]=] "
      "LABELS [=[gui;${LABELS}]=]${lock})\n")
  endif()
endforeach()
file(WRITE ${OUT} "${content}")
