#include "base/text.h"

#include <cstdlib>
#include <cstring>
#include <utility>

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

std::size_t unit_size(UnitWidth width) {
  return width == UnitWidth::kNarrow ? 1 : sizeof(char16_t);
}

void* allocate_units(std::uint32_t count, UnitWidth width) {
  if (count == 0) {
    return nullptr;
  }
  return std::malloc(count * unit_size(width));
}

}  // namespace

Text::Text(Text&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      width_(std::exchange(other.width_, UnitWidth::kNarrow)) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    std::free(storage_);
    storage_ = std::exchange(other.storage_, nullptr);
    length_ = std::exchange(other.length_, 0);
    width_ = std::exchange(other.width_, UnitWidth::kNarrow);
  }
  return *this;
}

Text::~Text() { std::free(storage_); }

void Text::fail_index_outside(std::uint32_t /*index*/) const {
  fatal_internal_error(nullptr);
}

TextBuilder::TextBuilder(std::int64_t capacity, UnitWidth width)
    : capacity_(checked_length(capacity)), width_(width) {
  storage_ = allocate_units(capacity_, width_);
  if (storage_ == nullptr && capacity_ != 0) {
    fatal_internal_error(nullptr);
  }
}

TextBuilder::TextBuilder(TextBuilder&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      width_(other.width_) {}

TextBuilder::~TextBuilder() { std::free(storage_); }

std::optional<TextBuilder> TextBuilder::try_with_capacity(std::int64_t capacity,
                                                          UnitWidth width) {
  if (capacity < 0 || capacity > kTextMaxLength) {
    return std::nullopt;
  }
  const auto count = static_cast<std::uint32_t>(capacity);
  void* storage = allocate_units(count, width);
  if (storage == nullptr && count != 0) {
    return std::nullopt;
  }
  return std::optional<TextBuilder>(TextBuilder(storage, count, width));
}

void TextBuilder::grow_to_fit(std::int64_t needed) {
  const std::uint32_t wanted = checked_length(needed);
  if (wanted <= capacity_) {
    return;
  }
  std::int64_t doubled = std::int64_t{capacity_} * 2;
  if (doubled > kTextMaxLength) {
    doubled = kTextMaxLength;
  }
  std::uint32_t new_capacity = wanted;
  if (doubled > new_capacity) {
    new_capacity = static_cast<std::uint32_t>(doubled);
  }
  if (new_capacity < kMinBuilderCapacity) {
    new_capacity = kMinBuilderCapacity;
  }
  void* grown = std::realloc(storage_, new_capacity * unit_size(width_));
  if (grown == nullptr) {
    fatal_internal_error(nullptr);
  }
  storage_ = grown;
  capacity_ = new_capacity;
}

void TextBuilder::widen() {
  if (capacity_ != 0) {
    void* grown = std::realloc(storage_, capacity_ * sizeof(char16_t));
    if (grown == nullptr) {
      fatal_internal_error(nullptr);
    }
    storage_ = grown;
  }
  // From the last unit down, so that no byte is overwritten before it is
  // read: unit i moves from byte i to bytes 2i and 2i + 1.
  const auto* narrow = static_cast<const unsigned char*>(storage_);
  auto* wide = static_cast<char16_t*>(storage_);
  for (std::uint32_t i = length_; i > 0; --i) {
    wide[i - 1] = narrow[i - 1];
  }
  width_ = UnitWidth::kWide;
}

void TextBuilder::push_code_point(std::uint32_t code_point) {
  if (code_point > kMaxCodePoint) {
    fatal_internal_error("invalid code point");
  }
  if (code_point <= 0xFFFF) {
    push(static_cast<char16_t>(code_point));
    return;
  }
  const std::uint32_t offset = code_point - 0x10000;
  push(static_cast<char16_t>(0xD800 + (offset >> 10)));
  push(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

void TextBuilder::push_ascii(const char* literal) {
  const std::size_t count = std::strlen(literal);
  grow_to_fit(std::int64_t{length_} + static_cast<std::int64_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    push(static_cast<unsigned char>(literal[i]));
  }
}

void TextBuilder::push_text(const Text& text) {
  const std::uint32_t count = text.length();
  grow_to_fit(std::int64_t{length_} + count);
  if (width_ == UnitWidth::kNarrow && text.width() == UnitWidth::kWide) {
    widen();
  }
  if (count != 0 && text.width() == width_) {
    std::memcpy(static_cast<char*>(storage_) + length_ * unit_size(width_),
                text.storage_, count * unit_size(width_));
    length_ += count;
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    push(text.at(i));
  }
}

void TextBuilder::push_unsigned(std::uint32_t value, std::uint32_t radix) {
  if (radix < 2 || radix > 36) {
    fatal_internal_error("radix must be between 2 and 36");
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // 32 binary digits is the longest a 32-bit value gets.
  char reversed[32];
  std::uint32_t count = 0;
  do {
    reversed[count] = kDigits[value % radix];
    ++count;
    value /= radix;
  } while (value != 0);
  grow_to_fit(std::int64_t{length_} + count);
  while (count > 0) {
    --count;
    push(static_cast<unsigned char>(reversed[count]));
  }
}

Text TextBuilder::finish() && {
  Text text(std::exchange(storage_, nullptr), std::exchange(length_, 0),
            width_);
  capacity_ = 0;
  return text;
}

Text text_from_ascii(const char* literal) {
  TextBuilder builder;
  builder.push_ascii(literal);
  return std::move(builder).finish();
}

Text text_slice(const Text& text, std::uint32_t start, std::uint32_t end) {
  TextBuilder builder(std::int64_t{end} - std::int64_t{start}, text.width());
  for (std::uint32_t i = start; i < end; ++i) {
    builder.push(text.at(i));
  }
  return std::move(builder).finish();
}

}  // namespace mvc
