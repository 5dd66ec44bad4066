#include "host/shell/ui_files.h"

namespace norvik::host {

// Build without Brotli: the generator stores every file as it is.
result<std::string> ui_file_content(const ui_file& file) {
  if (file.compressed) return fail("Embedded interface file " + std::string(file.path) + " is compressed.");
  return std::string(file.bytes);
}

}  // namespace norvik::host
