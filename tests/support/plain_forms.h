#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The conversions and the version rules of the program written the plain
// way, one unit or byte at a time, straight from their rules: what the
// program's fast paths must give on every input, and what the fuzz targets
// check it against.

namespace mvc::testing_support {

// The units that `bytes` (no zero byte among them) decode to, leniently: a
// lead byte takes its continuation bytes by their low six bits alone, and a
// sequence that the end cuts short is one U+FFFD.
std::u16string plain_decode(std::string_view bytes);

// The JSON string of `units`, quotation marks included: quotation mark,
// backslash, line feed, carriage return and tab as short escapes, other
// control units as \u00xx, a surrogate that is not half of a pair as U+FFFD.
std::u16string plain_json_escape(const std::u16string& units);

// The UTF-8 of every unit of `units`, zero units included: a high surrogate
// before a low one as the pair's four bytes, any other surrogate as its own
// three-byte form.
std::string plain_utf8(const std::u16string& units);

// A version as the rules read it, each component wrapped to signed 32 bits
// and held wider, so that no arithmetic of the reading itself can wrap.
struct PlainTriple {
  std::int64_t major;
  std::int64_t minor;
  std::int64_t patch;
};

// The triple at the first digit of `units`, which are code units or UTF-8
// bytes alike: a digit is ASCII either way, and no byte of a longer UTF-8
// form is one.
template <typename Unit>
std::optional<PlainTriple> plain_parse_semver(
    std::basic_string_view<Unit> units) {
  const auto is_digit = [](Unit unit) { return unit >= '0' && unit <= '9'; };
  std::size_t i = 0;
  while (i < units.size() && !is_digit(units[i])) {
    ++i;
  }
  if (i == units.size()) {
    return std::nullopt;
  }
  std::int64_t parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i == units.size() || units[i] != '.') {
        return std::nullopt;
      }
      ++i;
    }
    std::uint32_t value = 0;
    while (i < units.size() && is_digit(units[i])) {
      value = value * 10U + static_cast<std::uint32_t>(units[i] - '0');
      ++i;
    }
    parts[part] = value >= 0x80000000U ? std::int64_t{value} - 0x100000000LL
                                       : std::int64_t{value};
  }
  return PlainTriple{parts[0], parts[1], parts[2]};
}

// -1, 0 or 1 as `a` orders before, with or after `b`, component by
// component.
int plain_compare(const PlainTriple& a, const PlainTriple& b);

}  // namespace mvc::testing_support
