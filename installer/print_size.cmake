# Prints the size of the file FILE (cmake -DFILE=<path> [-DGOAL=<bytes>] -P print_size.cmake). With a
# GOAL the line says how the file stands against it, and a file over it warns without failing the build.
file(SIZE "${FILE}" bytes)
math(EXPR kib "(${bytes} + 1023) / 1024")
get_filename_component(name "${FILE}" NAME)
if(NOT DEFINED GOAL)
  message(STATUS "${name}: ${bytes} bytes (${kib} KiB)")
  return()
endif()
# The goal in MB with one decimal, in integers: cmake's math has no fractions.
math(EXPR goal_mb_whole "${GOAL} / 1000000")
math(EXPR goal_mb_tenth "(${GOAL} % 1000000) / 100000")
set(line "${name}: ${bytes} bytes shipped (${kib} KiB; goal <= ${goal_mb_whole}.${goal_mb_tenth} MB)")
if(bytes GREATER GOAL)
  math(EXPR over "${bytes} - ${GOAL}")
  message(WARNING "${line}: ${over} bytes over the goal")
else()
  message(STATUS "${line}")
endif()
