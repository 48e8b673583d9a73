#include "probe/utf8.h"

#include <cstring>
#include <utility>

#include "base/byte_words.h"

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

// How many of the `size` bytes at `bytes` come before the first one from
// 0x80 up.
std::size_t ascii_run_length(const std::uint8_t* bytes, std::size_t size) {
  return byte_words::run_length(bytes, size, byte_words::at_least_0x80);
}

// Walks the `length` bytes at `input`, which hold no zero byte and are
// followed by one, and hands `ascii` each run of ASCII bytes, which are one
// unit each, and `units` the units of every other step, in order. The
// counting and the decoding pass both walk this way, so they cannot
// disagree. ASCII is nearly every byte of a banner, and its runs are found
// eight bytes at a time, far faster than a step a byte (make bench's rows
// decode_utf8 and decode_utf8_latin1; CONTRIBUTING.md has the figures). The
// compiler does not turn the step loop into the run scan: the loop's every
// turn may leave it, and it vectorises no loop with such exits. Covered by
// FastPaths.DecodingGivesThePlainUnits and
// FastPaths.OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun.
template <typename Ascii, typename Units>
void walk_decoded(const std::uint8_t* input, std::size_t length, Ascii ascii,
                  Units units) {
  for (std::size_t at = 0;;) {
    const std::size_t run = ascii_run_length(input + at, length - at);
    if (run > 0) {
      ascii(input + at, run);
      at += run;
    }
    const DecodeStep step = decode_step(input + at);
    units(step.units, step.unit_count);
    if (step.ends_input) {
      return;
    }
    at += step.byte_count;
  }
}

}  // namespace

namespace {

// text_to_utf8 of a text held one byte a unit: no surrogates, and at most two
// bytes a unit.
Utf8String narrow_text_to_utf8(const std::uint8_t* units, std::uint32_t size) {
  const void* zero = std::memchr(units, 0, size);
  const std::size_t end =
      zero == nullptr ? size
                      : static_cast<std::size_t>(
                            static_cast<const std::uint8_t*>(zero) - units);
  // Units below 0x80 are their own bytes, and nearly every text is made of
  // them alone: copied whole, they cost a small multiple of a memcpy where
  // the unit-by-unit walk costs far more (make bench's rows encode_utf8 and
  // encode_utf8_wide). Covered by
  // FastPaths.EncodingAndWritingGiveThePlainBytes and
  // FastPaths.OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun.
  const std::size_t ascii = ascii_run_length(units, end);
  std::size_t utf8_len = end;
  for (std::size_t i = ascii; i < end; ++i) {
    utf8_len += units[i] >> 7;
  }
  Utf8String bytes;
  if (!resize_heap_array(bytes, utf8_len + 1)) {
    return bytes;
  }
  auto* out = reinterpret_cast<unsigned char*>(bytes.get());
  std::memcpy(out, units, ascii);
  out += ascii;
  for (std::size_t i = ascii; i < end; ++i) {
    out += encode_utf8(units[i], out);
  }
  *out = 0;
  return bytes;
}

}  // namespace

Utf8String text_to_utf8(const Text& text) {
  if (const std::uint8_t* narrow = text.narrow_units()) {
    return narrow_text_to_utf8(narrow, text.length());
  }
  std::uint32_t end = 0;
  while (end < text.length() && text.at(end) != 0) {
    ++end;
  }
  std::size_t utf8_len = 0;
  for_each_code_value(text.wide_units(), end, [&utf8_len](std::uint32_t value) {
    utf8_len += utf8_byte_count(value);
  });
  Utf8String bytes;
  if (!resize_heap_array(bytes, utf8_len + 1)) {
    return bytes;
  }
  auto* out = reinterpret_cast<unsigned char*>(bytes.get());
  for_each_code_value(text.wide_units(), end, [&out](std::uint32_t value) {
    out += encode_utf8(value, out);
  });
  *out = 0;
  return bytes;
}

std::int64_t utf8_text_length(const char* bytes, std::size_t length) {
  std::int64_t utf16_len = 0;
  walk_decoded(
      reinterpret_cast<const std::uint8_t*>(bytes), length,
      [&utf16_len](const std::uint8_t* /*run*/, std::size_t size) {
        utf16_len += static_cast<std::int64_t>(size);
      },
      [&utf16_len](const char16_t* /*units*/, std::uint32_t count) {
        utf16_len += count;
      });
  return utf16_len;
}

std::int64_t utf8_text_length(const char* bytes) {
  return utf8_text_length(bytes, std::strlen(bytes));
}

std::optional<Text> utf8_to_text(const char* bytes, std::size_t length) {
  if (length == 0) {
    return std::nullopt;
  }
  const auto* input = reinterpret_cast<const std::uint8_t*>(bytes);
  // Nearly every banner is ASCII alone, which one scan tells: its units are
  // then its bytes, and there is nothing to count.
  const bool ascii = ascii_run_length(input, length) == length;
  std::optional<TextBuilder> builder =
      TextBuilder::try_with_capacity(ascii ? static_cast<std::int64_t>(length)
                                           : utf8_text_length(bytes, length));
  if (!builder) {
    return std::nullopt;
  }
  if (ascii) {
    // The builder's capacity holds the length to the text limit.
    builder->push_narrow(input, static_cast<std::uint32_t>(length));
    return std::move(*builder).finish();
  }
  walk_decoded(
      input, length,
      [&builder](const std::uint8_t* run, std::size_t size) {
        // A run is shorter than the text, which fits the limit.
        builder->push_narrow(run, static_cast<std::uint32_t>(size));
      },
      [&builder](const char16_t* units, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
          builder->push(units[i]);
        }
      });
  return std::move(*builder).finish();
}

std::optional<Text> utf8_to_text(const char* bytes) {
  if (bytes == nullptr) {
    return std::nullopt;
  }
  return utf8_to_text(bytes, std::strlen(bytes));
}

}  // namespace mvc
