#pragma once
// The processes the tasklist stand-in lists.
#include <string>
#include <vector>

namespace norvik::tools {

struct process {
  std::string image;
  long pid;
};

// On Linux the client is reported by its Windows image name, and the tool store stands for one Windows
// machine: only processes that run with the same NORVIK_TOOL_STORE (or, like this tool, without one)
// are listed, so clients of other stores on the same host stay invisible. On Windows: every process.
std::vector<process> running_processes();

}  // namespace norvik::tools
