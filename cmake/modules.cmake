# Layers as build targets. Every folder of src/ is one static library that sees only its own headers
# and those of the layers it declares, so an include across layers that was not declared fails to
# build. Sources are picked per OS by file name:
#   *_win.cpp (and *_win_test.cpp)                        -> Windows builds only
#   *_linux.cpp / *_posix.cpp (and their _test.cpp forms) -> Linux builds only
#   anything else                                          -> both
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

# Headers are included by their path below src/ ("host/core/data_store.h"). Each layer gets an
# include root of its own in the build tree holding a link to its folder alone.
function(norvik_layer_include_root target folder)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${folder})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# norvik_module(<target>
#   [DEPENDS <layers and libraries the code may use>]
#   [SOURCES <files of the folder>]       default: every *.cpp of the folder but tests, fakes and benchmarks
#   [TESTS <test files>]                   default: every *_test.cpp of the folder
#   [TEST_DEPENDS <what the tests use besides the layer, the fakes and GoogleTest>]
#   [NO_TESTS])
# The folder's tests form one executable named <target>_test, run by CTest (under Wine when
# cross-built: CMAKE_CROSSCOMPILING_EMULATOR comes from the toolchain file).
function(norvik_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_TESTS" "" "DEPENDS;SOURCES;TESTS;TEST_DEPENDS")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB all_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(source IN LISTS all_sources)
    get_filename_component(stem ${source} NAME_WE)
    if(stem MATCHES "_test$")
      list(APPEND test_sources ${source})
    elseif(NOT stem MATCHES "^fake_" AND NOT stem MATCHES "_bench$")
      list(APPEND lib_sources ${source})
    endif()
  endforeach()
  if(DEFINED arg_SOURCES)
    set(lib_sources ${arg_SOURCES})
  endif()
  if(DEFINED arg_TESTS)
    set(test_sources ${arg_TESTS})
  endif()
  norvik_filter_os_sources(lib_sources ${lib_sources})
  add_library(${target} STATIC ${lib_sources})
  norvik_layer_include_root(${target} ${dir})
  target_link_libraries(${target} PUBLIC norvik_base ${arg_DEPENDS})
  if(NOT arg_NO_TESTS)
    norvik_filter_os_sources(test_sources ${test_sources})
    if(test_sources)
      norvik_add_test(${target}_test ${test_sources})
      target_link_libraries(${target}_test PRIVATE ${target} ${arg_TEST_DEPENDS})
    endif()
  endif()
endfunction()

# norvik_fakes(<target> <files>...): the test doubles of a folder, in a library only tests link.
function(norvik_fakes target)
  norvik_filter_os_sources(kept ${ARGN})
  add_library(${target} STATIC ${kept})
  norvik_layer_include_root(${target} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
