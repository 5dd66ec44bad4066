// Stand-in for icacls.exe on Linux: records "/grant" and "/grant:r" permission grants in the store
// (one entry per folder and account; ":r" replaces the account's earlier grant).
#include <iostream>
#include <string>
#include <vector>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  if (args.size() != 3 || !(iequals(args[1], "/grant:r") || iequals(args[1], "/grant"))) {
    std::cerr << "Invalid parameter\r\n";
    return 87;
  }
  const auto& path = args[0];
  const auto& grant = args[2];
  auto colon = grant.find(':');
  if (colon == std::string::npos) {
    std::cerr << "Invalid parameter \"" << grant << "\"\r\n";
    return 87;
  }
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::cerr << path << ": The system cannot find the file specified.\r\n";
    std::cout << "Successfully processed 0 files; Failed processing 1 files\r\n";
    return 2;
  }
  store_lock lock;
  auto file = store_dir() / "acl.txt";
  auto text = read_file(file).value_or("");
  // Keep every other entry; the account's entry on this folder is replaced.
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
  if (!write_file(file, kept)) {
    std::cerr << path << ": Access is denied.\r\n";
    return 5;
  }
  std::cout << "processed file: " << path << "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n";
  return 0;
}
