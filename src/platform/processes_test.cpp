#include "platform/processes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.h"

namespace norvik::platform {
namespace {

// Splits a command line's arguments (after the program) the way CommandLineToArgvW and the C
// runtime do, to check that quoting gives every argument back unchanged.
std::vector<std::string> split_windows_arguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  while (true) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool in_quotes = false;
    while (i < line.size() && (in_quotes || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else {
          in_quotes = !in_quotes;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (in_quotes || !blank(i))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(quote_windows_argument, known_forms) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "a\\\"b"},
      {"a\\\"b", "a\\\\\\\"b"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"HKLM\\Software\\Norvik", "HKLM\\Software\\Norvik"},
  };
  for (const auto& [arg, quoted] : rows) EXPECT_EQ(quote_windows_argument(arg), quoted) << arg;
}

// Every text of up to five characters drawn from the characters that matter to the rules.
std::vector<std::string> tricky_texts() {
  const std::string alphabet = "a \t\"\\";
  std::vector<std::string> texts = {""};
  std::vector<std::string> last = {""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const auto& prefix : last) {
      for (char c : alphabet) next.push_back(prefix + c);
    }
    texts.insert(texts.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return texts;
}

TEST(quote_windows_argument, every_argument_comes_back_unchanged) {
  for (const auto& text : tricky_texts()) {
    const std::vector<std::string> args = {text, "next", text};
    std::string line;
    for (const auto& a : args) line += quote_windows_argument(a) + " ";
    ASSERT_EQ(split_windows_arguments(line), args) << "[" << text << "] as " << line;
  }
}

// The process list as the watchdog and the single-instance check read it: this very process is in
// it, with the path of the executable it runs.
TEST(list_running_processes, finds_this_process_by_id_and_full_path) {
  auto all = real_processes().list_running();
  ASSERT_TRUE(all.has_value()) << all.error();
  const auto self = real_environment().process_id();
  const auto exe = real_environment().executable_path().value();
  int found = 0;
  for (const auto& p : *all) {
    if (p.pid != self) continue;
    ++found;
    EXPECT_TRUE(same_image(p.image, exe)) << p.image.string() << " vs " << exe.string();
  }
  EXPECT_EQ(found, 1);
  // Seen from any other process id, this process is one instance of its executable.
  EXPECT_EQ(count_other_instances(*all, self + 1, exe, false), 1);
  EXPECT_EQ(count_other_instances(*all, self, exe, false), 0);
}

TEST(count_other_instances, counts_the_same_executable_only_and_never_itself) {
  const std::filesystem::path exe = "/opt/norvik/norvik-client.exe";
  const std::vector<running_process> all = {
      {10, 1, exe},                                        // this process
      {11, 1, exe},                                        // another instance, same session
      {12, 2, exe},                                        // another instance, another session
      {13, 1, "/tmp/norvik-client.exe"},                   // a look-alike
      {14, 1, ""},                                         // path unreadable
      {15, 1, "/opt/norvik/../norvik/norvik-client.exe"},  // the same file by another spelling
  };
  EXPECT_EQ(count_other_instances(all, 10, exe, false), 3);
  EXPECT_EQ(count_other_instances(all, 10, exe, true), 2);
  EXPECT_EQ(count_other_instances(all, 99, exe, true), 0);  // own session unknown: nothing counts
}

}  // namespace
}  // namespace norvik::platform
