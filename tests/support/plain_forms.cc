/*
 * Converts between UTF-8 and UTF-16, escapes JSON strings and compares versions, with one simple
 * step per unit, byte or component. The two encoders share the surrogate tests, and both look one
 * unit ahead to recognise a pair.
 */
#include "tests/support/plain_forms.h"

#include <cstdint>
#include <initializer_list>

namespace mvc::testing_support {

// The lead byte alone sets the length, so a stray continuation byte such as 0x80 is taken as the
// lead of a two-byte form.
std::u16string plain_decode(std::string_view bytes) {
  std::u16string units;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    std::size_t count = 4;
    std::uint32_t value = lead & 0x07U;
    if (lead < 0x80) {
      count = 1;
      value = lead;
    } else if (lead < 0xE0) {
      count = 2;
      value = lead & 0x1FU;
    } else if (lead < 0xF0) {
      count = 3;
      value = lead & 0x0FU;
    }
    // Whatever is left after a cut lead byte is dropped with it, so E2 82 at the end gives a
    // single U+FFFD.
    if (at + count > bytes.size()) {
      units.push_back(u'\xFFFD');
      break;
    }
    for (std::size_t i = 1; i < count; ++i) {
      value = (value << 6) | (static_cast<std::uint8_t>(bytes[at + i]) & 0x3FU);
    }
    if (value <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(value));
    } else {
      // F0 90 80 80 decodes to 0x10000; less 0x10000 that is 0, which splits into D800 and DC00.
      units.push_back(
          static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      units.push_back(
          static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    }
    at += count;
  }
  return units;
}

namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string plain_json_escape(const std::u16string& units) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string out = u"\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit == u'"' || unit == u'\\') {
      out += u'\\';
      out += unit;
    } else if (unit == u'\n') {
      out += u"\\n";
    } else if (unit == u'\r') {
      out += u"\\r";
    } else if (unit == u'\t') {
      out += u"\\t";
    } else if (unit < 0x20) {
      out += u"\\u00";
      out += kHex[unit >> 4];
      out += kHex[unit & 0xF];
    } else if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
      out += unit;
      // The increment consumes the low half, which would otherwise be seen again as a lone
      // surrogate.
      out += units[++i];
    } else if (is_high(unit) || is_low(unit)) {
      out += u'\xFFFD';
    } else {
      out += unit;
    }
  }
  return out + u"\"";
}

std::string plain_utf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t value = units[i];
    if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      value = 0x10000 + ((value - 0xD800) << 10) + (units[i + 1] - 0xDC00U);
      ++i;
    }
    if (value < 0x80) {
      out += static_cast<char>(value);
    } else if (value < 0x800) {
      out += static_cast<char>(0xC0 | (value >> 6));
      out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      // A lone surrogate also lands here: D800 becomes ED A0 80.
      out += static_cast<char>(0xE0 | (value >> 12));
      out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (value >> 18));
      out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return out;
}

// The first differing component decides: 1.9.0 against 1.10.0 gives -1 at minor, and patch is not
// looked at.
int plain_compare(const PlainTriple& a, const PlainTriple& b) {
  for (const auto part :
       {&PlainTriple::major, &PlainTriple::minor, &PlainTriple::patch}) {
    if (a.*part != b.*part) {
      return a.*part < b.*part ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace mvc::testing_support
