#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/text.h"

// Reads fuzz input as UTF-16 code units, two bytes each, little end first.
inline std::u16string units_from_bytes(const std::uint8_t* data,
                                       std::size_t size) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

inline mvc::Text text_from_units(const std::u16string& units) {
  mvc::TextBuilder builder(static_cast<std::int64_t>(units.size()));
  for (const char16_t unit : units) {
    builder.push(unit);
  }
  return std::move(builder).finish();
}

inline std::u16string units_from_text(const mvc::Text& text) {
  std::u16string units;
  for (std::uint32_t i = 0; i < text.length(); ++i) {
    units.push_back(text.at(i));
  }
  return units;
}

// UTF-8 of `units` in which every surrogate is part of a pair; zero units
// included.
inline std::string utf8_from_units(const std::u16string& units) {
  std::string bytes;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t value = units[i];
    if (value >= 0xD800 && value <= 0xDBFF && i + 1 < units.size()) {
      value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (value < 0x80) {
      bytes += static_cast<char>(value);
    } else if (value < 0x800) {
      bytes += static_cast<char>(0xC0 | (value >> 6));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      bytes += static_cast<char>(0xE0 | (value >> 12));
      bytes += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (value >> 18));
      bytes += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return bytes;
}

// `units` with every surrogate that is not part of a pair replaced by
// U+FFFD, which a strict JSON parser accepts where a lone surrogate's bytes
// are refused.
inline std::u16string without_lone_surrogates(std::u16string units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      units[i] = 0xFFFD;
    }
  }
  return units;
}
