#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/text.h"

namespace mvc {

struct FreeDeleter {
  void operator()(char* bytes) const noexcept { std::free(bytes); }
};

// A NUL-terminated UTF-8 byte string from malloc.
using Utf8String = std::unique_ptr<char[], FreeDeleter>;

// The units of `text` up to its end or its first zero unit, as UTF-8; absent
// only when the memory cannot be had.
[[nodiscard]] Utf8String text_to_utf8(const Text& text);

// The NUL-terminated `bytes` decoded without validation; absent for a null
// pointer, an empty string or a text that cannot be made.
[[nodiscard]] std::optional<Text> utf8_to_text(const char* bytes);

// How many units utf8_to_text makes of the NUL-terminated `bytes`, and
// whether any of them needs two bytes of storage.
struct Utf8TextSize {
  std::int64_t length;
  UnitWidth width;
};
[[nodiscard]] Utf8TextSize utf8_text_size(const char* bytes);

// One step of the walk from units to values: the value at `index` and how
// many units (1 or 2) it takes. A high surrogate pairs only with a low one
// that follows it; every other unit stands for itself.
struct CodeValue {
  std::uint32_t value;
  std::uint32_t units;
};
[[nodiscard]] CodeValue code_value_at(const Text& text, std::uint32_t index);

// How many UTF-8 bytes `value` takes (1 to 4).
[[nodiscard]] constexpr std::uint32_t utf8_byte_count(std::uint32_t value) {
  if (value < 0x80) {
    return 1;
  }
  if (value < 0x800) {
    return 2;
  }
  if (value < 0x10000) {
    return 3;
  }
  return 4;
}

// Writes the UTF-8 form of `value` to `out`, which has room for 4 bytes, and
// gives the number of bytes written.
std::uint32_t encode_utf8(std::uint32_t value, unsigned char* out);

}  // namespace mvc
