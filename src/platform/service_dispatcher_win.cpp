#include <windows.h>

#include <string>

#include "platform/service_dispatcher.h"
#include "platform/utf16_win.h"

namespace norvik::platform {

namespace {

service_main_fn current_main = nullptr;

void WINAPI service_main_thunk(DWORD, LPWSTR*) {
  if (current_main != nullptr) current_main();
}

}  // namespace

status run_service_dispatcher(std::string_view service_name, service_main_fn main) {
  current_main = main;
  std::wstring name = to_utf16(service_name);
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_main_thunk}, {nullptr, nullptr}};
  // The dispatcher's own error code is not passed on: callers log one fixed text whatever the cause.
  if (!StartServiceCtrlDispatcherW(table)) return fail("IO error in winapi call");
  return {};
}

}  // namespace norvik::platform
