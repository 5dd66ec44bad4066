# mingw-w64's static libstdc++ defines std::type_info::operator== out of line (its ABI compares
# type_info by name, never inline), while its C++23 headers define the same function inline, so an
# object file of ours that does not inline a comparison emits a second definition and the link fails
# (GCC PR 110572). Both definitions are the same code. The build links a copy of libstdc++.a in which
# that one symbol is weak, so the inline copy wins and every other duplicate still fails the link.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                OUTPUT_VARIABLE norvik_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
find_program(NORVIK_MINGW_OBJCOPY NAMES x86_64-w64-mingw32-objcopy REQUIRED)
set(norvik_runtime_dir ${CMAKE_BINARY_DIR}/mingw_runtime)
file(MAKE_DIRECTORY ${norvik_runtime_dir})
execute_process(COMMAND ${NORVIK_MINGW_OBJCOPY} --weaken-symbol=_ZNKSt9type_infoeqERKS_ ${norvik_libstdcxx}
                        ${norvik_runtime_dir}/libstdc++.a COMMAND_ERROR_IS_FATAL ANY)
# Searched before the compiler's own folders for -lstdc++.
add_link_options(-L${norvik_runtime_dir})
