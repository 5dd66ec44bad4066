// Stand-in for sc.exe under Wine, placed over the prefix's own: records every call in
// "sc_calls.txt" (the arguments, tab-separated, one call a line), since Wine's sc accepts "sdset"
// without storing anything, and carries out the commands the setup gives through the service
// control manager itself. It never starts another sc: under Wine that could only be this file again.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "install/tool_standins/tool_store.h"
#include "platform/utf16_win.h"

using namespace norvik::tools;
using norvik::platform::to_utf16;

namespace {

class service_handle {
 public:
  explicit service_handle(SC_HANDLE handle) : handle_(handle) {}
  ~service_handle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  service_handle(const service_handle&) = delete;
  service_handle& operator=(const service_handle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

int failed(const char* what) {
  const DWORD code = GetLastError();
  printf("[SC] %s FAILED %lu\n", what, code);
  return code == 0 ? 1 : static_cast<int>(code);
}

// "name= value" pairs as sc takes them; the value is the argument after the one ending in "=".
std::map<std::string, std::string> options_of(const std::vector<std::string>& args, std::size_t from) {
  std::map<std::string, std::string> options;
  for (std::size_t i = from; i + 1 < args.size(); i += 2) options[ascii_lower(args[i])] = args[i + 1];
  return options;
}

const char* state_text(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "1  STOPPED";
    case SERVICE_START_PENDING:
      return "2  START_PENDING";
    case SERVICE_STOP_PENDING:
      return "3  STOP_PENDING";
    case SERVICE_RUNNING:
      return "4  RUNNING";
    default:
      return "0  UNKNOWN";
  }
}

int create(SC_HANDLE manager, const std::wstring& name, const std::map<std::string, std::string>& options) {
  auto option = [&](const char* key) {
    auto it = options.find(key);
    return it == options.end() ? std::wstring() : to_utf16(it->second);
  };
  const DWORD start = ascii_lower(options.contains("start=") ? options.at("start=") : "") == "auto"
                          ? SERVICE_AUTO_START
                          : SERVICE_DEMAND_START;
  const std::wstring display = option("displayname=");
  service_handle service(CreateServiceW(manager, name.c_str(), display.empty() ? nullptr : display.c_str(),
                                        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL,
                                        option("binpath=").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (service.get() == nullptr) return failed("CreateService");
  printf("[SC] CreateService SUCCESS\n");
  return 0;
}

int run(SC_HANDLE service, const std::string& command, const std::vector<std::string>& args) {
  if (command == "query") {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return failed("QueryServiceStatus");
    printf(
        "\nSERVICE_NAME: %s\n        TYPE               : 10  WIN32_OWN_PROCESS\n"
        "        STATE              : %s\n",
        args[1].c_str(), state_text(status.dwCurrentState));
    return 0;
  }
  if (command == "start") {
    if (!StartServiceW(service, 0, nullptr)) return failed("StartService");
    return 0;
  }
  if (command == "stop") {
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return failed("ControlService");
    return 0;
  }
  if (command == "delete") {
    if (!DeleteService(service)) return failed("DeleteService");
    printf("[SC] DeleteService SUCCESS\n");
    return 0;
  }
  if (command == "sdset") {
    // Checked as Windows would; Wine keeps no service security, which is why the call is recorded.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (args.size() < 3 || !ConvertStringSecurityDescriptorToSecurityDescriptorW(to_utf16(args[2]).c_str(),
                                                                                 SDDL_REVISION_1, &descriptor, nullptr))
      return failed("SetServiceObjectSecurity");
    LocalFree(descriptor);
    printf("[SC] SetServiceObjectSecurity SUCCESS\n");
    return 0;
  }
  if (command == "description") {
    std::wstring text = args.size() > 2 ? to_utf16(args[2]) : std::wstring();
    SERVICE_DESCRIPTIONW description{text.data()};
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
      return failed("ChangeServiceConfig2");
    return 0;
  }
  if (command == "failure") return 0;  // recorded; Wine runs no recovery actions
  printf("[SC] unknown command %s\n", command.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  {
    store_lock lock;
    std::string call;
    for (const auto& arg : args) call += (call.empty() ? "" : "\t") + arg;
    auto calls = store_dir() / "sc_calls.txt";
    (void)write_file(calls, read_file(calls).value_or("") + call + "\n");
  }
  if (args.size() < 2) return 1;
  const std::string command = ascii_lower(args[0]);
  const std::wstring name = to_utf16(args[1]);
  service_handle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (manager.get() == nullptr) return failed("OpenSCManager");
  if (command == "create") return create(manager.get(), name, options_of(args, 2));
  service_handle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (service.get() == nullptr) return failed("OpenService");
  return run(service.get(), command, args);
}
