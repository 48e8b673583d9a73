// utf8_to_text on arbitrary bytes: it reads nothing past the terminating
// zero byte (the input sits in a buffer of exactly that size), its counting
// and decoding passes agree, and well-formed UTF-8 comes back unchanged
// through text_to_utf8.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "probe/utf8.h"

namespace {

// Strict UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool is_well_formed(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      value = b & 0x07;
    } else {
      return false;
    }
    if (i + length > n) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        return false;
      }
      value = (value << 6) | (s[i + k] & 0x3F);
    }
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < shortest[length] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto* end =
      static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t length =
      end == nullptr ? size : static_cast<std::size_t>(end - data);
  const std::unique_ptr<char[]> bytes(new char[length + 1]);
  std::memcpy(bytes.get(), data, length);
  bytes[length] = 0;

  const std::optional<mvc::Text> text = mvc::utf8_to_text(bytes.get());
  if (length == 0) {
    if (text) {
      std::abort();
    }
    return 0;
  }
  const mvc::Utf8TextSize measured = mvc::utf8_text_size(bytes.get());
  if (!text || text->length() != measured.length ||
      text->width() != measured.width) {
    std::abort();
  }
  // Narrow storage holds every unit below 0x100 and nothing else.
  bool has_wide_unit = false;
  for (std::uint32_t i = 0; i < text->length(); ++i) {
    has_wide_unit = has_wide_unit || text->at(i) > 0xFF;
  }
  if (has_wide_unit != (measured.width == mvc::UnitWidth::kWide)) {
    std::abort();
  }
  if (is_well_formed(reinterpret_cast<const unsigned char*>(bytes.get()),
                     length)) {
    const mvc::Utf8String back = mvc::text_to_utf8(*text);
    if (!back || std::strcmp(back.get(), bytes.get()) != 0) {
      std::abort();
    }
  }
  return 0;
}
