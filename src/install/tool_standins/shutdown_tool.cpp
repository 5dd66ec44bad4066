// Stand-in for shutdown.exe on Linux: it only records the request. Nothing is ever shut down.
#include <ctime>
#include <string>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

int main(int argc, char** argv) {
  std::string line = "unix:" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (const auto& arg : args_of(argc, argv)) line += " " + arg;
  store_lock lock;
  auto file = store_dir() / "shutdown_requests.txt";
  return write_file(file, read_file(file).value_or("") + line + "\n") ? 0 : 1;
}
