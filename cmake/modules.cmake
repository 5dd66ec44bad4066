# Per-OS source selection by file name, so each folder lists its files once for both builds:
#   *_win.cpp (and *_win_test.cpp)                      -> Windows builds only
#   *_linux.cpp / *_posix.cpp (and their _test.cpp forms) -> Linux builds only
#   anything else                                        -> both
function(norvik_filter_os_sources out)
  set(kept)
  foreach(source IN LISTS ARGN)
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" base ${stem})
    if(base MATCHES "_win$" AND NOT WIN32)
      continue()
    endif()
    if(base MATCHES "_(linux|posix)$" AND WIN32)
      continue()
    endif()
    list(APPEND kept ${source})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# norvik_core_sources(files...): adds this OS's files to the shared library.
function(norvik_core_sources)
  norvik_filter_os_sources(kept ${ARGN})
  if(kept)
    target_sources(norvik_core PRIVATE ${kept})
  endif()
endfunction()

# norvik_os_test(NAME files...): norvik_add_test with this OS's files (no test when none are left).
function(norvik_os_test name)
  norvik_filter_os_sources(kept ${ARGN})
  if(kept)
    norvik_add_test(${name} ${kept})
  endif()
endfunction()

# norvik_module(<test-name>): every source of the calling folder, chosen by file name: *_test.cpp files
# form the folder's test executable, the others join norvik_core, each filtered by OS as above.
# For folders with a single owner; shared folders list their files with the two functions above.
function(norvik_module test_name)
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(source IN LISTS all_sources)
    get_filename_component(stem ${source} NAME_WE)
    if(stem MATCHES "_test$")
      list(APPEND test_sources ${source})
    else()
      list(APPEND lib_sources ${source})
    endif()
  endforeach()
  norvik_core_sources(${lib_sources})
  norvik_os_test(${test_name} ${test_sources})
endfunction()
