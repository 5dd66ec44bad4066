/*
 * Derives an identity string for a program file from its content, so a copy under another name
 * gets the same string. The path leads from the ELF header through the program headers to the
 * notes of the PT_NOTE segments, where the first GNU build id found is taken. A file without one
 * is identified by a SHA-256 over its size and its first bytes. The prefix of the result tells the
 * two kinds apart. Offsets and sizes come from the file itself, so they are checked against its
 * real size or a fixed limit before they steer a read.
 */
#include "lock/program_identity.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "host/core/sha256.h"

namespace norvik::lock {
namespace {

constexpr std::size_t content_prefix = std::size_t{1024} * 1024;
// An entry size is a 16-bit number, so 512 entries keep the table read into memory below 32 MiB.
constexpr std::uint16_t most_program_headers = 512;
constexpr std::uint64_t largest_note_segment = std::uint64_t{64} * 1024;
constexpr std::size_t longest_build_id = 64;
constexpr std::uint32_t pt_note = 4;
constexpr std::uint32_t nt_gnu_build_id = 3;

// Reads at most `count` bytes at `offset`; fewer at the end of the file, none on an error.
std::string read_at(std::ifstream& in, std::uint64_t offset, std::size_t count) {
  // A short read leaves the stream in a failed state in which seekg would do nothing, and the same
  // stream serves every read.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return {};
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Fixed-width integers of the file's own byte order.
struct elf_reader {
  bool little = true;

  // The caller must make sure that at + width lies within bytes. The most significant byte is
  // taken first: the bytes 34 12 with width 2 give 0x1234 when little, 0x3412 otherwise.
  std::uint64_t number(std::string_view bytes, std::size_t at, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      auto byte = static_cast<std::uint8_t>(bytes[at + (little ? width - 1 - i : i)]);
      value = (value << 8) | byte;
    }
    return value;
  }
};

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    // char may be signed; without the cast a byte from 0x80 up would give a negative index.
    auto byte = static_cast<std::uint8_t>(c);
    text += digits[byte >> 4];
    text += digits[byte & 0xf];
  }
  return text;
}

// The GNU build id among the notes of one segment.
std::optional<std::string> build_id_in_notes(std::string_view notes, const elf_reader& elf, std::uint64_t align) {
  const std::size_t step = align == 8 ? 8 : 4;
  // Rounds up to the next multiple of step: with step 4, 5 becomes 8 and 8 stays 8.
  auto padded = [step](std::uint64_t n) { return (n + step - 1) / step * step; };
  std::size_t at = 0;
  while (at + 12 <= notes.size()) {
    std::uint64_t name_size = elf.number(notes, at, 4);
    std::uint64_t desc_size = elf.number(notes, at + 4, 4);
    std::uint64_t type = elf.number(notes, at + 8, 4);
    std::uint64_t name_at = at + 12;
    // The sizes are 32-bit values added in 64 bits, so the sums cannot wrap. With step 4, a note
    // at 0 with a name of 4 and a descriptor of 20 bytes has its descriptor at 16 and ends at 36.
    std::uint64_t desc_at = name_at + padded(name_size);
    std::uint64_t end = desc_at + padded(desc_size);
    if (desc_at + desc_size > notes.size()) return std::nullopt;
    if (type == nt_gnu_build_id && name_size == 4 && notes.substr(name_at, 4) == std::string_view("GNU\0", 4) &&
        desc_size > 0 && desc_size <= longest_build_id)
      return std::string(notes.substr(desc_at, desc_size));
    // Checked after the id is accepted, so a last note whose padding is cut off still counts.
    if (end > notes.size()) return std::nullopt;
    at = static_cast<std::size_t>(end);
  }
  return std::nullopt;
}

// The build id from the PT_NOTE segments; nullopt for a file that is no ELF file or has none.
std::optional<std::string> elf_build_id(std::ifstream& in, std::uint64_t file_size) {
  std::string header = read_at(in, 0, 64);
  // 52 bytes is the length of a 32-bit header. The magic is split in two because E is a hex digit
  // and would be read as part of \x7f.
  if (header.size() < 52 || header.compare(0, 4,
                                           "\x7f"
                                           "ELF") != 0)
    return std::nullopt;
  // Byte 4 gives the class, 1 for 32-bit and 2 for 64-bit, which decides the field offsets below;
  // byte 5 gives the byte order, 1 for little-endian.
  const bool wide = header[4] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return std::nullopt;
  if (wide && header.size() < 64) return std::nullopt;
  elf_reader elf{header[5] == 1};
  std::uint64_t table = wide ? elf.number(header, 32, 8) : elf.number(header, 28, 4);
  std::uint64_t entry_size = elf.number(header, wide ? 54 : 42, 2);
  std::uint64_t entries = elf.number(header, wide ? 56 : 44, 2);
  const std::uint64_t least_entry = wide ? 56 : 32;
  if (entry_size < least_entry || entries == 0 || entries > most_program_headers) return std::nullopt;
  // The first test keeps the subtraction from wrapping below zero.
  if (table > file_size || entry_size * entries > file_size - table) return std::nullopt;
  std::string headers = read_at(in, table, static_cast<std::size_t>(entry_size * entries));
  if (headers.size() != entry_size * entries) return std::nullopt;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::size_t at = static_cast<std::size_t>(i * entry_size);
    if (elf.number(headers, at, 4) != pt_note) continue;
    std::uint64_t offset = wide ? elf.number(headers, at + 8, 8) : elf.number(headers, at + 4, 4);
    std::uint64_t size = wide ? elf.number(headers, at + 32, 8) : elf.number(headers, at + 16, 4);
    std::uint64_t align = wide ? elf.number(headers, at + 48, 8) : elf.number(headers, at + 28, 4);
    // An unusable segment is skipped, not taken as the end, since a later one may hold the id.
    if (size == 0 || size > largest_note_segment || offset > file_size || size > file_size - offset) continue;
    std::string notes = read_at(in, offset, static_cast<std::size_t>(size));
    if (auto id = build_id_in_notes(notes, elf, align)) return id;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> read_program_identity(const std::filesystem::path& file) {
  std::error_code error;
  std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) return std::unexpected("the program file's size cannot be read: " + error.message());
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the program file cannot be opened");
  if (auto id = elf_build_id(in, size)) return "elf-build-id:" + hex(*id);
  std::string prefix = read_at(in, 0, content_prefix);
  // A read shorter than expected must not be hashed as if it were the content: a 300-byte file has
  // to yield 300 bytes, a 5 MiB file exactly 1 MiB.
  if (prefix.size() != std::min<std::uint64_t>(size, content_prefix))
    return std::unexpected("the program file cannot be read");
  // The line break marks where the size ends, so its digits cannot run into content that starts
  // with digits.
  return "sha256:" + host::sha256_hex(std::to_string(size) + '\n' + prefix);
}

}  // namespace norvik::lock
