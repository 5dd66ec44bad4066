#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "host/shell/ui_files.h"

namespace norvik::host {
namespace {

std::string compress(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(UiFileContent, DecompressesStoredStreamsAndPassesPlainFiles) {
  const std::string page = "<!doctype html><html lang=\"ko\"><title>Norvik Client</title></html>";
  const std::string stored = compress(page);
  EXPECT_EQ(ui_file_content({"/index.html", "text/html", stored, true, page.size()}).value(), page);
  EXPECT_EQ(ui_file_content({"/a.txt", "text/plain", page, false, page.size()}).value(), page);
}

TEST(UiFileContent, DamagedOrMislabelledStreamsFail) {
  const std::string page(300, 'x');
  const std::string stored = compress(page);
  const std::string cut = stored.substr(0, stored.size() / 2);
  for (const ui_file& file : {ui_file{"/a.js", "text/javascript", cut, true, page.size()},
                              ui_file{"/a.js", "text/javascript", stored, true, page.size() + 1},
                              ui_file{"/a.js", "text/javascript", "not brotli", true, 10}}) {
    auto content = ui_file_content(file);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error(), "Embedded interface file /a.js is damaged.");
  }
}

TEST(UiFiles, LookupIsByExactPath) {
  const ui_file table[] = {{"/index.html", "text/html", "a", false, 1},
                           {"/assets/app.js", "text/javascript", "b", false, 1}};
  EXPECT_EQ(find_ui_file(table, "/assets/app.js"), &table[1]);
  EXPECT_EQ(find_ui_file(table, "/INDEX.html"), nullptr);
  EXPECT_EQ(find_ui_file(table, "index.html"), nullptr);
  EXPECT_EQ(find_ui_file(table, "/assets/"), nullptr);
}

TEST(UiFiles, MimeTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},           {"/assets/index-4f2a.js", "text/javascript"},
      {"/assets/index.css", "text/css"},      {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},          {"/README", "application/octet-stream"},
      {"/a.b/c", "application/octet-stream"}, {"/x.JS", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(ui_mime_type(path), type) << path;
}

}  // namespace
}  // namespace norvik::host
