#pragma once
// Records what a service reports and lets a test send control codes to its handler.
#include <optional>
#include <string>
#include <vector>

#include "platform/service_control.h"

namespace norvik::platform {

class fake_service_control : public service_control {
 public:
  bool fail_register = false;
  std::optional<service_state> fail_report;  // this state's report fails
  std::string registered_name;
  service_control_handler handler;
  std::vector<service_state> reports;

  status register_handler(std::string_view service_name, service_control_handler h) override {
    if (fail_register) return fail(std::string(service_call_failed_text));
    registered_name = service_name;
    handler = std::move(h);
    return {};
  }
  status report(service_state state) override {
    if (fail_report == state) return fail(std::string(service_call_failed_text));
    reports.push_back(state);
    return {};
  }
};

}  // namespace norvik::platform
