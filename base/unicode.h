#pragma once

#include <cstdint>

// The few facts about Unicode that both the text layer and the host boundary
// rely on, stated once.

namespace mvc {

// What stands in for a unit or byte sequence that has no character to give.
inline constexpr char16_t kReplacementCharacter = 0xFFFD;

[[nodiscard]] constexpr bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] constexpr bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

[[nodiscard]] constexpr bool is_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// The code point of a high surrogate and the low one after it.
[[nodiscard]] constexpr std::uint32_t combine_surrogates(std::uint32_t high,
                                                         std::uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The blanks that are trimmed from a version banner: space, line feed,
// carriage return and tab. The same four whether they are read as units or
// as the bytes of the command's output.
[[nodiscard]] constexpr bool is_blank(std::uint32_t unit) {
  return unit == ' ' || unit == '\n' || unit == '\r' || unit == '\t';
}

}  // namespace mvc
