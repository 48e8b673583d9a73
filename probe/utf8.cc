#include "probe/utf8.h"

#include <cstring>
#include <utility>

namespace mvc {
namespace {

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

// Hands `emit` every unit that `input` decodes to, in order, up to its
// terminating zero byte. The counting and the decoding pass both walk this
// way, so they cannot disagree.
template <typename Emit>
void for_each_decoded_unit(const unsigned char* input, Emit emit) {
  for (std::size_t at = 0;;) {
    // ASCII, nearly every byte of a banner, is one byte to one unit. This
    // loop is performance-critical: it makes decoding about three times as
    // fast as a step per byte. Please benchmark any change (make bench).
    while (input[at] != 0 && input[at] < 0x80) {
      emit(static_cast<char16_t>(input[at]));
      ++at;
    }
    const DecodeStep step = decode_step(input + at);
    for (std::uint32_t i = 0; i < step.unit_count; ++i) {
      emit(step.units[i]);
    }
    if (step.ends_input) {
      return;
    }
    at += step.byte_count;
  }
}

}  // namespace

Utf8String text_to_utf8(const Text& text) {
  std::uint32_t end = 0;
  while (end < text.length() && text.at(end) != 0) {
    ++end;
  }
  std::size_t utf8_len = 0;
  for_each_code_value(text, end, [&utf8_len](std::uint32_t value) {
    utf8_len += utf8_byte_count(value);
  });
  Utf8String bytes;
  if (!resize_heap_array(bytes, utf8_len + 1)) {
    return bytes;
  }
  auto* out = reinterpret_cast<unsigned char*>(bytes.get());
  for_each_code_value(text, end, [&out](std::uint32_t value) {
    out += encode_utf8(value, out);
  });
  *out = 0;
  return bytes;
}

std::int64_t utf8_text_length(const char* bytes) {
  std::int64_t utf16_len = 0;
  for_each_decoded_unit(reinterpret_cast<const unsigned char*>(bytes),
                        [&utf16_len](char16_t /*unit*/) { ++utf16_len; });
  return utf16_len;
}

std::optional<Text> utf8_to_text(const char* bytes) {
  if (bytes == nullptr || bytes[0] == 0) {
    return std::nullopt;
  }
  std::optional<TextBuilder> builder =
      TextBuilder::try_with_capacity(utf8_text_length(bytes));
  if (!builder) {
    return std::nullopt;
  }
  for_each_decoded_unit(reinterpret_cast<const unsigned char*>(bytes),
                        [&builder](char16_t unit) { builder->push(unit); });
  return std::move(*builder).finish();
}

}  // namespace mvc
