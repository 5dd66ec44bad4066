#pragma once
// A store on in-memory files with a settable environment, shared by the host's tests.
#include <string>

#include "host/core/data_store.h"
#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"

namespace norvik::host::testing {

struct store_fixture {
  platform::fake_environment env;
  platform::fake_files fs;
  platform::fake_processes procs;
  platform::system ctx{env, fs, procs};

  std::filesystem::path app_dir() const { return env.roaming.value() / "Norvik" / "Norvik" / "data"; }
  std::filesystem::path machine_dir() const { return env.machine_root / "Norvik"; }
  std::filesystem::path client_log() const { return app_dir() / "logs" / "client.log"; }
  std::filesystem::path install_log() const { return machine_dir() / "logs" / "install.log"; }
};

}  // namespace norvik::host::testing
