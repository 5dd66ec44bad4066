#include <brotli/decode.h>

#include "host/shell/ui_files.h"

namespace norvik::host {

result<std::string> ui_file_content(const ui_file& file) {
  if (!file.compressed) return std::string(file.bytes);
  std::string out(file.size, '\0');
  std::size_t out_size = out.size();
  const auto rc = BrotliDecoderDecompress(file.bytes.size(), reinterpret_cast<const std::uint8_t*>(file.bytes.data()),
                                          &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) {
    return fail("Embedded interface file " + std::string(file.path) + " is damaged.");
  }
  return out;
}

}  // namespace norvik::host
