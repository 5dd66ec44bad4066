// Stand-in for loginctl, beside the executable so the watchdog finds it before the system's: the
// sessions are the lines of "sessions.txt" in the tool store ("ID UID USER SEAT"), and
// `terminate-session ID` only appends "ID" to "terminated.txt" there. A real session is never touched.
#include <iostream>
#include <string>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  store_lock lock;
  if (!args.empty() && args[0] == "list-sessions") {
    std::cout << read_file(store_dir() / "sessions.txt").value_or("");
    return 0;
  }
  if (args.size() == 2 && args[0] == "terminate-session") {
    auto log = read_file(store_dir() / "terminated.txt").value_or("");
    return write_file(store_dir() / "terminated.txt", log + args[1] + "\n") ? 0 : 1;
  }
  std::cerr << "Unknown operation.\n";
  return 1;
}
