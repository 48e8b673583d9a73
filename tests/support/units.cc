/*
 * Converts between Text and standard strings, and holds plain models of surrogate and UTF-8 rules
 * to compare other code against. Texts are built by pushing units through a TextBuilder and read
 * back one unit at a time.
 */
#include "tests/support/units.h"

#include <utility>

namespace mvc::testing_support {
namespace {

bool is_high(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Text text_of(const std::u16string& units) {
  TextBuilder builder(static_cast<std::int64_t>(units.size()));
  for (const char16_t unit : units) {
    builder.push(unit);
  }
  return std::move(builder).finish();
}

Text text_of_bytes(std::string_view bytes) {
  return text_of(std::u16string(bytes.begin(), bytes.end()));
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
  // An absent text stays distinct from an empty one.
  if (!text) {
    return std::nullopt;
  }
  return units_of(*text);
}

std::u16string units_from_bytes(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  // An odd last byte is dropped. The bytes 41 D8 give the unit 0xD841.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

std::u16string without_lone_surrogates(std::u16string units) {
  // A pair is stepped over whole, so its low half is not judged again: D800 D800 DC00 becomes FFFD
  // D800 DC00.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
      ++i;
    } else if (is_high(units[i]) || is_low(units[i])) {
      units[i] = 0xFFFD;
    }
  }
  return units;
}

bool is_well_formed_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    // C0 and C1 could begin only overlong forms, so they fall through to the rejection below.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07U;
    } else {
      return false;
    }
    // Checked before the loop, which reads up to length bytes from i.
    if (i + length > bytes.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0U) != 0x80) {
        return false;
      }
      value = (value << 6) | (next & 0x3FU);
    }
    // Smallest value for each length, indexed by it: E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kShortest[length] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace mvc::testing_support
