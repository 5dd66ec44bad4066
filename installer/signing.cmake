# Code signing of what ships: norvik-client.exe (after it is stripped), the setup program and the
# uninstaller it carries, with osslsigncode, when a certificate and its key are configured:
#   cmake --preset windows -DNORVIK_SIGN_CERT=<certificate chain, PEM or DER> -DNORVIK_SIGN_KEY=<key, PEM>
#         [-DNORVIK_SIGN_PASSWORD_FILE=<file holding the key's password>] [-DNORVIK_SIGN_TIMESTAMP_URL=<RFC 3161 URL>]
# (or the same names as environment variables at the first configure). Without them every one of
# these files is built unsigned and the build says so for each.
set(NORVIK_SIGN_CERT "$ENV{NORVIK_SIGN_CERT}" CACHE FILEPATH "Authenticode certificate chain")
set(NORVIK_SIGN_KEY "$ENV{NORVIK_SIGN_KEY}" CACHE FILEPATH "Private key of the certificate")
set(NORVIK_SIGN_PASSWORD_FILE "$ENV{NORVIK_SIGN_PASSWORD_FILE}" CACHE FILEPATH "File holding the key's password")
set(NORVIK_SIGN_TIMESTAMP_URL "$ENV{NORVIK_SIGN_TIMESTAMP_URL}" CACHE STRING "RFC 3161 time-stamp server")
set(NORVIK_OSSLSIGNCODE osslsigncode)
if(NORVIK_SIGN_CERT AND NORVIK_SIGN_KEY)
  find_program(NORVIK_OSSLSIGNCODE_PATH osslsigncode)
  if(NOT NORVIK_OSSLSIGNCODE_PATH)
    message(FATAL_ERROR "A signing certificate is set but osslsigncode was not found (Debian package osslsigncode).")
  endif()
  set(NORVIK_OSSLSIGNCODE ${NORVIK_OSSLSIGNCODE_PATH})
  message(STATUS "Signing norvik-client.exe, the setup and its uninstaller with ${NORVIK_SIGN_CERT}")
else()
  message(WARNING "UNSIGNED build: norvik-client.exe, norvik-setup.exe and its uninstaller ship without a "
                  "signature (set NORVIK_SIGN_CERT and NORVIK_SIGN_KEY; see README).")
endif()
set(NORVIK_SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign_file.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sign_file.cmake.in ${NORVIK_SIGN_SCRIPT} @ONLY)
