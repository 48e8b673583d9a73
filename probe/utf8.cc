#include "probe/utf8.h"

#include <cstring>
#include <utility>

namespace mvc {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool is_high_surrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One step of the decoder at `bytes`: the units it produces (none at the end
// of the input) and the bytes it takes. Continuation bytes are not checked,
// only their low six bits count. A sequence that the terminating zero byte
// cuts short becomes one replacement character and ends the input, so no
// byte past the terminator is ever read.
struct DecodeStep {
  char16_t units[2];
  std::uint32_t unit_count;
  std::uint32_t byte_count;
  bool ends_input;
};

DecodeStep decode_step(const unsigned char* bytes) {
  const std::uint32_t b0 = bytes[0];
  if (b0 == 0) {
    return {{0, 0}, 0, 0, true};
  }
  if (b0 < 0x80) {
    return {{static_cast<char16_t>(b0), 0}, 1, 1, false};
  }
  std::uint32_t needed = 4;
  std::uint32_t value = b0 & 0x07;
  if (b0 < 0xE0) {
    needed = 2;
    value = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    needed = 3;
    value = b0 & 0x0F;
  }
  for (std::uint32_t i = 1; i < needed; ++i) {
    if (bytes[i] == 0) {
      return {{kReplacementCharacter, 0}, 1, i, true};
    }
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  if (value <= 0xFFFF) {
    return {{static_cast<char16_t>(value), 0}, 1, needed, false};
  }
  const std::uint32_t offset = value - 0x10000;
  return {{static_cast<char16_t>(0xD800 + (offset >> 10)),
           static_cast<char16_t>(0xDC00 + (offset & 0x3FF))},
          2,
          needed,
          false};
}

}  // namespace

CodeValue code_value_at(const Text& text, std::uint32_t index) {
  const std::uint32_t unit = text.at(index);
  if (is_high_surrogate(unit) && index + 1 < text.length()) {
    const std::uint32_t next = text.at(index + 1);
    if (is_low_surrogate(next)) {
      return {0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 2};
    }
  }
  return {unit, 1};
}

std::uint32_t encode_utf8(std::uint32_t value, unsigned char* out) {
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

Utf8String text_to_utf8(const Text& text) {
  std::size_t utf8_len = 0;
  std::uint32_t index = 0;
  while (index < text.length() && text.at(index) != 0) {
    if (text.at(index) < 0x80) {
      ++utf8_len;
      ++index;
      continue;
    }
    const CodeValue step = code_value_at(text, index);
    utf8_len += utf8_byte_count(step.value);
    index += step.units;
  }
  Utf8String bytes(static_cast<char*>(std::malloc(utf8_len + 1)));
  if (!bytes) {
    return bytes;
  }
  auto* out = reinterpret_cast<unsigned char*>(bytes.get());
  const std::uint32_t end = index;
  index = 0;
  while (index < end) {
    const char16_t unit = text.at(index);
    if (unit < 0x80) {
      *out = static_cast<unsigned char>(unit);
      ++out;
      ++index;
      continue;
    }
    const CodeValue step = code_value_at(text, index);
    out += encode_utf8(step.value, out);
    index += step.units;
  }
  *out = 0;
  return bytes;
}

Utf8TextSize utf8_text_size(const char* bytes) {
  const auto* input = reinterpret_cast<const unsigned char*>(bytes);
  std::int64_t utf16_len = 0;
  bool wide = false;
  for (std::size_t at = 0;;) {
    // ASCII, the common case, one byte to one unit.
    while (input[at] != 0 && input[at] < 0x80) {
      ++utf16_len;
      ++at;
    }
    const DecodeStep step = decode_step(input + at);
    utf16_len += step.unit_count;
    wide = wide || step.unit_count == 2 || step.units[0] > 0xFF;
    if (step.ends_input) {
      return {utf16_len, wide ? UnitWidth::kWide : UnitWidth::kNarrow};
    }
    at += step.byte_count;
  }
}

std::optional<Text> utf8_to_text(const char* bytes) {
  if (bytes == nullptr || bytes[0] == 0) {
    return std::nullopt;
  }
  const Utf8TextSize size = utf8_text_size(bytes);
  std::optional<TextBuilder> builder =
      TextBuilder::try_with_capacity(size.length, size.width);
  if (!builder) {
    return std::nullopt;
  }
  const auto* input = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t at = 0;;) {
    while (input[at] != 0 && input[at] < 0x80) {
      builder->push(input[at]);
      ++at;
    }
    const DecodeStep step = decode_step(input + at);
    for (std::uint32_t i = 0; i < step.unit_count; ++i) {
      builder->push(step.units[i]);
    }
    if (step.ends_input) {
      break;
    }
    at += step.byte_count;
  }
  return std::move(*builder).finish();
}

}  // namespace mvc
