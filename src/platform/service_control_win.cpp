/*
 * Connects the service control interface to the Windows service manager. Registration stores the
 * handler and the returned status handle in one function-local static object; reports go out
 * through that handle, and incoming controls come back through dispatch, which finds the object by
 * its context pointer. A report made before a successful registration fails.
 */
#include <windows.h>

#include <string>

#include "platform/service_control.h"

namespace norvik::platform {

namespace {

class win_service_control : public service_control {
 public:
  status register_handler(std::string_view service_name, service_control_handler handler) override {
    // Stored before registering, so a control that arrives at once already finds it.
    handler_ = std::move(handler);
    std::wstring name(service_name.begin(), service_name.end());  // service names are ASCII
    handle_ = RegisterServiceCtrlHandlerExW(name.c_str(), &win_service_control::dispatch, this);
    if (handle_ == nullptr) return fail(std::string(service_call_failed_text));
    return {};
  }

  status report(service_state state) override {
    auto f = status_fields_for(state);
    SERVICE_STATUS s{};
    s.dwServiceType = f.service_type;
    s.dwCurrentState = f.current_state;
    s.dwControlsAccepted = f.controls_accepted;
    s.dwWin32ExitCode = f.win32_exit_code;
    s.dwServiceSpecificExitCode = f.service_specific_exit_code;
    s.dwCheckPoint = f.check_point;
    s.dwWaitHint = f.wait_hint;
    if (handle_ == nullptr || !SetServiceStatus(handle_, &s)) return fail(std::string(service_call_failed_text));
    return {};
  }

 private:
  static DWORD WINAPI dispatch(DWORD control, DWORD, LPVOID, LPVOID context) {
    auto* self = static_cast<win_service_control*>(context);
    // An empty std::function would throw when called, so the control is answered as not
    // implemented instead.
    if (!self->handler_) return ERROR_CALL_NOT_IMPLEMENTED;
    return self->handler_(control);
  }

  service_control_handler handler_;
  SERVICE_STATUS_HANDLE handle_ = nullptr;
};

}  // namespace

service_control& real_service_control() {
  static win_service_control control;
  return control;
}

}  // namespace norvik::platform
