#pragma once

// A second, plain reading of the version rules that the fuzz targets check
// the program against: the triple at the first digit, components wrapped to
// signed 32 bits, ordered component by component.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mvc::fuzz_model {

struct Triple {
  std::int64_t major;
  std::int64_t minor;
  std::int64_t patch;
};

// `units` are code units or UTF-8 bytes alike: a digit is ASCII either way,
// and no byte of a longer UTF-8 form is one.
template <typename Unit>
std::optional<Triple> parse(std::basic_string_view<Unit> units) {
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
  return Triple{parts[0], parts[1], parts[2]};
}

inline int compare(const Triple& a, const Triple& b) {
  for (const auto part : {&Triple::major, &Triple::minor, &Triple::patch}) {
    if (a.*part != b.*part) {
      return a.*part < b.*part ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace mvc::fuzz_model
