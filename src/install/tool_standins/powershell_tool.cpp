// Stand-in for powershell.exe on Linux: answers the two identity questions the client asks, for the
// Linux account, with a stable SID-form text. Any other command fails.
#include <unistd.h>

#include <iostream>
#include <string>

#include "install/target_user.h"
#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  std::string command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (iequals(args[i], "-Command") && i + 1 < args.size()) command = args[i + 1];
  }
  if (command == norvik::install::current_user_command) {
    std::cout << sid_of_uid(getuid()) << "\r\n";
    return 0;
  }
  if (command == norvik::install::console_user_command) {
    std::cout << sid_of_uid(console_uid()) << "\r\n";
    return 0;
  }
  std::cerr << "This stand-in answers only the client's identity questions.\r\n";
  return 1;
}
