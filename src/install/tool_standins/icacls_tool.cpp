// Stand-in for icacls.exe: records every call in "icacls_calls.txt" (the arguments, tab-separated, one
// call a line) and the "/grant" and "/grant:r" grants in "acl.txt" (one entry per folder and account;
// ":r" replaces the account's earlier grant). "/setowner", "/reset", "/inheritance:", "/T", "/C" and
// "/Q" are accepted and only recorded.
#include <iostream>
#include <string>
#include <vector>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

namespace {

int invalid(const std::string& what) {
  std::cerr << "Invalid parameter \"" << what << "\"\r\n";
  return 87;
}

// Keeps every other entry of the store's grants; the account's entry on this folder is replaced.
bool record_grant(const std::string& path, const std::string& grant) {
  auto colon = grant.find(':');
  auto file = store_dir() / "acl.txt";
  auto text = read_file(file).value_or("");
  auto prefix = path + "\t" + grant.substr(0, colon) + "\t";
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    auto line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.starts_with(prefix)) kept += line + "\n";
  }
  kept += prefix + grant.substr(colon + 1) + "\n";
  return write_file(file, kept);
}

}  // namespace

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  store_lock lock;
  std::string call;
  for (const auto& arg : args) call += (call.empty() ? "" : "\t") + arg;
  auto calls = store_dir() / "icacls_calls.txt";
  (void)write_file(calls, read_file(calls).value_or("") + call + "\n");

  if (args.size() < 2) return invalid(args.empty() ? "" : args[0]);
  const auto& path = args[0];
  std::vector<std::string> grants;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto a = ascii_lower(args[i]);
    if (a == "/grant" || a == "/grant:r") {
      if (i + 1 >= args.size() || args[i + 1].starts_with("/")) return invalid(args[i]);
      while (i + 1 < args.size() && !args[i + 1].starts_with("/")) {
        if (args[i + 1].find(':') == std::string::npos) return invalid(args[i + 1]);
        grants.push_back(args[++i]);
      }
    } else if (a == "/setowner") {
      if (++i >= args.size()) return invalid(args[i - 1]);
    } else if (a != "/reset" && !a.starts_with("/inheritance:") && a != "/t" && a != "/c" && a != "/q") {
      return invalid(args[i]);
    }
  }
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::cerr << path << ": The system cannot find the file specified.\r\n";
    std::cout << "Successfully processed 0 files; Failed processing 1 files\r\n";
    return 2;
  }
  for (const auto& grant : grants) {
    if (!record_grant(path, grant)) {
      std::cerr << path << ": Access is denied.\r\n";
      return 5;
    }
  }
  std::cout << "processed file: " << path << "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n";
  return 0;
}
