# GoogleTest for both builds: the system package natively, its sources for the cross build.
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(NORVIK_GTEST_LIBS GTest::gmock GTest::gtest_main)
  if(NOT TARGET GTest::gtest_main)
    set(NORVIK_GTEST_LIBS gmock gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
  set(NORVIK_GTEST_LIBS GTest::gmock GTest::gtest_main)
endif()

# norvik_add_test(NAME sources...): one test executable, run by CTest (under Wine when cross-built:
# CMAKE_CROSSCOMPILING_EMULATOR comes from the toolchain file). The caller links the layers it tests;
# every test may use the fakes.
function(norvik_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE norvik_base norvik_fakes ${NORVIK_GTEST_LIBS})
  # Test units are built for a short compile: at the presets' -O2 -g most of their time goes into
  # optimising and describing gtest's expansions. The code under test keeps the preset's flags, and
  # the sanitizer build keeps its own.
  if(NOT NORVIK_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE -O0 -g0)
  endif()
  # gtest, gmock and the JSON library are parsed once per test executable rather than once per unit.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()
