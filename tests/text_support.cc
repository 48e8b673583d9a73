/*
 * Builds a Text by pushing units through a TextBuilder sized for them, and reads one back unit by
 * unit; an absent text gives an absent string, not an empty one.
 */
#include "tests/text_support.h"

#include <utility>

namespace mvc {

Text text_of(const std::u16string& units) {
  TextBuilder builder(static_cast<std::int64_t>(units.size()));
  for (const char16_t unit : units) {
    builder.push(unit);
  }
  return std::move(builder).finish();
}

std::u16string units_of(const Text& text) {
  std::u16string units;
  units.reserve(text.length());
  for (std::uint32_t i = 0; i < text.length(); ++i) {
    units.push_back(text.at(i));
  }
  return units;
}

std::optional<std::u16string> units_of(const std::optional<Text>& text) {
  if (!text) {
    return std::nullopt;
  }
  return units_of(*text);
}

}  // namespace mvc
