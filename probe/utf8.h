#pragma once

#include <cstdint>
#include <optional>

#include "base/heap.h"
#include "base/text.h"
#include "base/unicode.h"

namespace mvc {

// A NUL-terminated UTF-8 byte string from malloc.
using Utf8String = HeapArray<char>;

// The units of `text` up to its end or its first zero unit, as UTF-8; absent
// only when the memory cannot be had.
[[nodiscard]] Utf8String text_to_utf8(const Text& text);

// The NUL-terminated `bytes` decoded without validation; absent for a null
// pointer, an empty string or a text that cannot be made.
[[nodiscard]] std::optional<Text> utf8_to_text(const char* bytes);

// The same for `bytes` whose terminating zero byte is at `length`, the
// first zero byte there is.
[[nodiscard]] std::optional<Text> utf8_to_text(const char* bytes,
                                               std::size_t length);

// How many units utf8_to_text makes of the NUL-terminated `bytes`.
[[nodiscard]] std::int64_t utf8_text_length(const char* bytes);
[[nodiscard]] std::int64_t utf8_text_length(const char* bytes,
                                            std::size_t length);

// Hands `visit` the value of every unit or surrogate pair among the `size`
// units at `units`, in order: a high surrogate pairs only with a low one
// that follows it; every other unit stands for itself, so that an unpaired
// surrogate keeps its three-byte form on its way to the host. (The report
// makes U+FFFD of those before it gets here: see json_escape.) Every writer
// of UTF-8 walks a text held two bytes a unit this way, its counting pass
// included, so the passes cannot disagree.
template <typename Visit>
void for_each_code_value(const char16_t* units, std::uint32_t size,
                         Visit visit) {
  for (std::uint32_t index = 0; index < size;) {
    const std::uint32_t unit = units[index];
    if (is_high_surrogate(unit) && index + 1 < size &&
        is_low_surrogate(units[index + 1])) {
      visit(combine_surrogates(unit, units[index + 1]));
      index += 2;
    } else {
      visit(unit);
      ++index;
    }
  }
}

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
inline std::uint32_t encode_utf8(std::uint32_t value, unsigned char* out) {
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 + (value >> 6));
    out[1] = static_cast<unsigned char>(0x80 + (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 + (value >> 12));
    out[1] = static_cast<unsigned char>(0x80 + ((value >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 + (value & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 + (value >> 18));
  out[1] = static_cast<unsigned char>(0x80 + ((value >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 + ((value >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 + (value & 0x3F));
  return 4;
}

}  // namespace mvc
