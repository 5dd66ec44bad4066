// Checks the generated table against the folder it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/shell/ui_files.h"

namespace norvik::host {
namespace {

[[maybe_unused]] std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

#ifdef NORVIK_UI_VARIANT_fixture
TEST(EmbeddedUiFiles, HoldEveryFileOfTheFolderUnderItsPath) {
  const auto files = embedded_ui_files();
  ASSERT_EQ(files.size(), 3u);
  for (const char* path : {"/index.html", "/assets/app.js", "/assets/noise.bin"}) {
    const ui_file* file = find_ui_file(files, path);
    ASSERT_NE(file, nullptr) << path;
    auto content = ui_file_content(*file);
    ASSERT_TRUE(content.has_value()) << content.error();
    EXPECT_EQ(*content, read(std::string(NORVIK_UI_FIXTURE) + path)) << path;
    EXPECT_EQ(file->size, content->size());
  }
}

TEST(EmbeddedUiFiles, CompressOnlyWhereItPays) {
  const auto files = embedded_ui_files();
  const ui_file* script = find_ui_file(files, "/assets/app.js");
  const ui_file* noise = find_ui_file(files, "/assets/noise.bin");
  ASSERT_NE(script, nullptr);
  ASSERT_NE(noise, nullptr);
  EXPECT_TRUE(script->compressed);
  EXPECT_LT(script->bytes.size(), script->size);
  EXPECT_FALSE(noise->compressed);
  EXPECT_EQ(noise->bytes.size(), noise->size);
  EXPECT_EQ(script->mime, "text/javascript");
  EXPECT_EQ(find_ui_file(files, "/index.html")->mime, "text/html");
}

TEST(EmbeddedUiFiles, StreamCutShortIsDamaged) {
  const ui_file* script = find_ui_file(embedded_ui_files(), "/assets/app.js");
  ASSERT_NE(script, nullptr);
  ASSERT_TRUE(script->compressed);
  ui_file cut = *script;
  cut.bytes = script->bytes.substr(0, script->bytes.size() / 2);
  auto content = ui_file_content(cut);
  ASSERT_FALSE(content.has_value());
  EXPECT_EQ(content.error(), "Embedded interface file /assets/app.js is damaged.");
}
#endif

#ifdef NORVIK_UI_VARIANT_missing
TEST(EmbeddedUiFiles, MissingFolderGivesAnHonestPlaceholderPage) {
  const auto files = embedded_ui_files();
  ASSERT_EQ(files.size(), 1u);
  auto page = ui_file_content(files[0]);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(files[0].path, "/index.html");
  EXPECT_NE(page->find("was not built"), std::string::npos);
}
#endif

}  // namespace
}  // namespace norvik::host
