// Stand-in for powershell.exe: answers the client's identity questions (the caller, the user at the
// desktop, a named account) with SID texts; on Linux for Linux accounts in a stable SID form, on
// Windows with the SIDs the system knows. Any other command fails.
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
  std::string sid;
  if (command == norvik::install::current_user_command) {
    sid = current_user_sid_text();
  } else if (command == norvik::install::console_user_command) {
    sid = console_user_sid_text();
  } else if (auto account = norvik::install::account_of_sid_command(command)) {
    auto found = account_sid_text(*account);
    if (!found) {
      std::cerr << "Exception calling \"Translate\" with \"1\" argument(s): \"Some or all identity references could "
                   "not be translated.\"\r\n";
      return 1;
    }
    sid = *found;
  } else {
    std::cerr << "This stand-in answers only the client's identity questions.\r\n";
    return 1;
  }
  std::cout << sid << "\r\n";
  return 0;
}
