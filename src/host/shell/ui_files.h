#pragma once
// The user interface files built into the executable, served to the web view from memory.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace norvik::host {

struct ui_file {
  std::string_view path;   // "/index.html", "/assets/..."
  std::string_view mime;   // content type for the web view
  std::string_view bytes;  // as stored: Brotli stream when compressed
  bool compressed = false;
  std::size_t size = 0;  // length of the original content
};

// The table generated at build time from the interface's build output (a placeholder page when the
// interface was not built).
std::span<const ui_file> embedded_ui_files();

// Exact path lookup ("/index.html"); nullptr when absent.
const ui_file* find_ui_file(std::span<const ui_file> files, std::string_view path);

// The original content, decompressed when stored compressed.
result<std::string> ui_file_content(const ui_file& file);

// Content type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view ui_mime_type(std::string_view path);

}  // namespace norvik::host
