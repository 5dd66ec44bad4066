# One Google Benchmark executable for every native benchmark (Linux builds only):
# build/linux/bin/norvik-bench. Modules add their benchmark files with
#   norvik_add_benchmark_sources(my_bench.cpp ...)
# which does nothing in the Windows cross build and the sanitizer build. It links the whole client
# (bench/CMakeLists.txt).
if(NOT WIN32 AND NOT NORVIK_SANITIZE)
  find_package(benchmark REQUIRED)
  add_executable(norvik-bench)
  target_link_libraries(norvik-bench PRIVATE norvik_base benchmark::benchmark_main)
endif()

function(norvik_add_benchmark_sources)
  if(TARGET norvik-bench)
    target_sources(norvik-bench PRIVATE ${ARGN})
  endif()
endfunction()
