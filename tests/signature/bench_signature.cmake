# Runs the engine's "bench" and compares its node count with bench/signature.txt.
# A commit that changes search or evaluation behaviour updates that file and
# says "Bench: N" in its message.
file(READ "${SIGNATURE}" expected)
string(STRIP "${expected}" expected)
execute_process(COMMAND ${EMULATOR} "${ENGINE}" INPUT_FILE "${INPUT}" OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 600)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "engine exited with ${rc}:\n${out}")
endif()
string(REGEX MATCH "Nodes searched: ([0-9]+)" line "${out}")
if(NOT line)
  message(FATAL_ERROR "no \"Nodes searched\" line in the bench output:\n${out}")
endif()
set(actual "${CMAKE_MATCH_1}")
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "bench counts ${actual} nodes, bench/signature.txt expects ${expected}")
endif()
message(STATUS "bench: ${actual} nodes, as expected")
