#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace norvik::platform {
namespace {

std::wstring wide(const std::string& s) {
  std::wstring out;
  for (char c : s) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

// The system's own parser must give back every quoted argument unchanged.
TEST(quote_windows_argument_win, command_line_to_argv_agrees) {
  const std::string alphabet = "a \t\"\\";
  std::vector<std::string> texts = {""};
  // Every text of up to four characters drawn from the ones that matter to the rules.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() < 4) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
  }
  for (const auto& text : texts) {
    std::wstring line = L"\"C:\\Program Files\\x.exe\" " + wide(quote_windows_argument(text)) + L" next";
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::wstring> got(argv, argv + count);
    LocalFree(argv);
    ASSERT_EQ(got.size(), 3u) << "[" << text << "]";
    EXPECT_EQ(got[0], L"C:\\Program Files\\x.exe");
    EXPECT_EQ(got[1], wide(text)) << "[" << text << "]";
    EXPECT_EQ(got[2], L"next");
  }
}

TEST(processes_win, a_missing_program_fails_with_the_os_error_text) {
  auto run = real_processes().run_captured({"C:\\norvik-no-such-folder\\none.exe", {}, true});
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error() == os_error_text(ERROR_PATH_NOT_FOUND) || run.error() == os_error_text(ERROR_FILE_NOT_FOUND))
      << run.error();
}

TEST(os_error_text_win, system_message_without_trailing_space_then_the_code) {
  for (std::uint32_t code : {2u, 5u, 193u}) {
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(message.ends_with(" ") || message.ends_with("\n") || message.ends_with("\r")) << text;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(last_os_error_text(), os_error_text(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace norvik::platform
