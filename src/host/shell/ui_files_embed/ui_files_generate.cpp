// Build-time tool: turns the interface's build output folder into a C++ source holding every file,
// Brotli-compressed where that makes it smaller. Without the folder it embeds a placeholder page.
//   norvik-ui-embed <dist folder> <output.cpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "host/shell/ui_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* placeholder_page =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Norvik Client</title></head>\n"
    "<body style=\"font-family:sans-serif;background:#fff;padding:24px\">\n"
    "<h1>Norvik</h1>\n<p>The user interface was not built into this executable: the folder src/client/dist "
    "was missing when it was compiled.</p>\n<p>Build it with <code>npm run build</code> in src/client, then "
    "build the executable again.</p>\n</body></html>\n";

struct entry {
  std::string path;
  std::string content;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<entry> collect(const fs::path& dist) {
  std::vector<entry> out;
  std::error_code ec;
  if (fs::is_regular_file(dist / "index.html", ec)) {
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      out.push_back({"/" + fs::relative(item.path(), dist).generic_string(), read_file(item.path())});
    }
  }
  if (out.empty()) out.push_back({"/index.html", placeholder_page});
  std::sort(out.begin(), out.end(), [](const entry& a, const entry& b) { return a.path < b.path; });
  return out;
}

// Returns the stored bytes and whether they are compressed.
std::pair<std::string, bool> pack(const std::string& content) {
  if (!content.empty()) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()), '\0');
    std::size_t size = out.size();
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                              reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) &&
        size < content.size()) {
      out.resize(size);
      return {out, true};
    }
  }
  return {content, false};
}

std::string c_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 32 == 31) out << '\n';
  }
  if (bytes.empty()) out << '0';  // an array may not be empty
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: norvik-ui-embed <dist folder> <output.cpp>\n";
    return 2;
  }
  const auto files = collect(argv[1]);
  std::ostringstream out;
  out << "// Generated at build time from the interface's build output. Do not edit.\n"
      << "#include \"host/shell/ui_files.h\"\n\nnamespace {\n";
  std::vector<std::pair<std::string, bool>> packed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    packed.push_back(pack(files[i].content));
    out << "const unsigned char file_" << i << "[] = {\n";
    write_bytes(out, packed.back().first);
    out << "};\n";
  }
  out << "}  // namespace\n\nnamespace norvik::host {\n\nstd::span<const ui_file> embedded_ui_files() {\n"
      << "  static const ui_file files[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "      {" << c_string(files[i].path) << ", "
        << c_string(std::string(norvik::host::ui_mime_type(files[i].path))) << ", {reinterpret_cast<const char*>(file_"
        << i << "), " << packed[i].first.size() << "}, " << (packed[i].second ? "true" : "false") << ", "
        << files[i].content.size() << "},\n";
  }
  out << "  };\n  return files;\n}\n\n}  // namespace norvik::host\n";
  // Rewrite only on change so an unchanged interface does not recompile the table.
  const std::string text = out.str();
  std::error_code ec;
  if (fs::exists(argv[2], ec) && read_file(argv[2]) == text) return 0;
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text;
  return file ? 0 : 1;
}
