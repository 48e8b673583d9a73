/*
 * Builds texts unit by unit and cuts slices out of finished ones. A builder starts with byte
 * storage or none, grows by reallocating, and changes once to two-byte storage, after which it
 * stays wide. finish() hands that storage to the Text without copying the units, and text_slice
 * goes through a builder as well, so both follow the same length checks.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"

namespace mvc {
namespace {

constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::uint32_t kMinBuilderCapacity = 16;

// Fatal unless 0 <= length <= kTextMaxLength.
std::uint32_t checked_length(std::int64_t length) {
  if (length < 0 || length > kTextMaxLength) {
    fatal_internal_error(nullptr);
  }
  return static_cast<std::uint32_t>(length);
}

}  // namespace

void Text::fail_index_outside() { fatal_internal_error(nullptr); }

TextBuilder::TextBuilder(std::int64_t capacity)
    : capacity_(checked_length(capacity)) {
  if (capacity_ != 0 && !resize_heap_array(storage_.narrow, capacity_)) {
    fatal_out_of_memory();
  }
}

std::optional<TextBuilder> TextBuilder::try_with_capacity(
    std::int64_t capacity) {
  if (capacity < 0 || capacity > kTextMaxLength) {
    return std::nullopt;
  }
  const auto count = static_cast<std::uint32_t>(capacity);
  text_storage::Storage storage;
  if (count != 0 && !resize_heap_array(storage.narrow, count)) {
    return std::nullopt;
  }
  return std::optional<TextBuilder>(TextBuilder(std::move(storage), count));
}

void TextBuilder::grow_to_fit(std::int64_t needed) {
  const std::uint32_t wanted = checked_length(needed);
  if (wanted <= capacity_) {
    return;
  }
  // Doubling keeps repeated pushes cheap: a need of 1 from capacity 0 gives 16, and 17 from 16
  // gives 32. Near the limit the doubled size is capped, and the wanted length has already been
  // checked against it.
  const auto new_capacity = static_cast<std::uint32_t>(
      std::max({std::int64_t{wanted},
                std::min(std::int64_t{capacity_} * 2, kTextMaxLength),
                std::int64_t{kMinBuilderCapacity}}));
  // With neither array held, this takes the narrow branch, so a builder's first storage is always
  // bytes.
  const bool grown = storage_.wide
                         ? resize_heap_array(storage_.wide, new_capacity)
                         : resize_heap_array(storage_.narrow, new_capacity);
  if (!grown) {
    fatal_out_of_memory();
  }
  capacity_ = new_capacity;
}

void TextBuilder::widen() {
  // The same memory, grown to two bytes a unit: unit i moves from byte i to
  // bytes 2i and 2i + 1, from the last unit down, so that no byte is
  // overwritten before it is read.
  storage_.wide.reset(reinterpret_cast<char16_t*>(storage_.narrow.release()));
  if (!resize_heap_array(storage_.wide, capacity_)) {
    fatal_out_of_memory();
  }
  // Taken only after the resize, since realloc may have moved the block.
  const auto* narrow =
      reinterpret_cast<const std::uint8_t*>(storage_.wide.get());
  for (std::uint32_t i = length_; i > 0; --i) {
    storage_.wide[i - 1] = narrow[i - 1];
  }
}

void TextBuilder::push_code_point(std::uint32_t code_point) {
  if (code_point > kMaxCodePoint) {
    fatal_internal_error("invalid code point");
  }
  if (code_point <= 0xFFFF) {
    push(static_cast<char16_t>(code_point));
    return;
  }
  // For 0x1F600 the offset is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten, 0x200,
  // give 0xDE00.
  const std::uint32_t offset = code_point - 0x10000;
  push(static_cast<char16_t>(0xD800 + (offset >> 10)));
  push(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

void TextBuilder::push_unsigned(std::uint32_t value, std::uint32_t radix) {
  if (radix < 2 || radix > 36) {
    fatal_internal_error("radix must be between 2 and 36");
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // 32 binary digits is the longest a 32-bit value gets. They are written
  // from the last one back.
  std::uint8_t digits[32];
  std::uint32_t first = sizeof digits;
  // The body runs before the test so that 0 still yields one digit. For 255 in base 16, first ends
  // at 30 and two digits are pushed.
  do {
    --first;
    digits[first] = static_cast<std::uint8_t>(kDigits[value % radix]);
    value /= radix;
  } while (value != 0);
  push_narrow(digits + first, sizeof digits - first);
}

Text TextBuilder::finish() && {
  capacity_ = 0;
  if (length_ == 0) {
    return {};
  }
  return {std::move(storage_), std::exchange(length_, 0)};
}

Text text_slice(const Text& text, std::uint32_t start, std::uint32_t end) {
  // A start past the end makes this difference negative, which the constructor refuses; the check
  // of end below then bounds start too.
  TextBuilder builder(std::int64_t{end} - std::int64_t{start});
  if (end > text.length()) {
    fatal_internal_error(nullptr);
  }
  if (const std::uint8_t* narrow = text.narrow_units()) {
    builder.push_narrow(narrow + start, end - start);
  } else {
    // Units are pushed singly so that a slice of a wide text stays narrow if it holds no unit
    // above 0xFF.
    for (std::uint32_t i = start; i < end; ++i) {
      builder.push(text.wide_units()[i]);
    }
  }
  return std::move(builder).finish();
}

}  // namespace mvc
