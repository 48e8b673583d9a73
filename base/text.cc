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

char16_t* allocate_units(std::uint32_t count) {
  if (count == 0) {
    return nullptr;
  }
  return static_cast<char16_t*>(std::malloc(count * sizeof(char16_t)));
}

}  // namespace

Text::Text(Text&& other) noexcept
    : units_(std::exchange(other.units_, nullptr)),
      length_(std::exchange(other.length_, 0)) {}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    std::free(units_);
    units_ = std::exchange(other.units_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

Text::~Text() { std::free(units_); }

void Text::fail_index_outside(std::uint32_t /*index*/) const {
  fatal_internal_error(nullptr);
}

TextBuilder::TextBuilder(std::int64_t capacity)
    : capacity_(checked_length(capacity)) {
  units_ = allocate_units(capacity_);
  if (units_ == nullptr && capacity_ != 0) {
    fatal_internal_error(nullptr);
  }
}

TextBuilder::TextBuilder(TextBuilder&& other) noexcept
    : units_(std::exchange(other.units_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBuilder::~TextBuilder() { std::free(units_); }

std::optional<TextBuilder> TextBuilder::try_with_capacity(
    std::int64_t capacity) {
  if (capacity < 0 || capacity > kTextMaxLength) {
    return std::nullopt;
  }
  const auto count = static_cast<std::uint32_t>(capacity);
  char16_t* units = allocate_units(count);
  if (units == nullptr && count != 0) {
    return std::nullopt;
  }
  return std::optional<TextBuilder>(TextBuilder(Unchecked{}, units, count));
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
  void* grown = std::realloc(units_, new_capacity * sizeof(char16_t));
  if (grown == nullptr) {
    fatal_internal_error(nullptr);
  }
  units_ = static_cast<char16_t*>(grown);
  capacity_ = new_capacity;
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
    units_[length_] = static_cast<unsigned char>(literal[i]);
    ++length_;
  }
}

void TextBuilder::push_text(const Text& text) {
  const std::uint32_t count = text.length();
  grow_to_fit(std::int64_t{length_} + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    units_[length_] = text.at(i);
    ++length_;
  }
}

void TextBuilder::push_unsigned(std::uint32_t value, std::uint32_t radix) {
  if (radix < 2 || radix > 36) {
    fatal_internal_error("radix must be between 2 and 36");
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // 32 binary digits is the longest a 32-bit value gets.
  char16_t reversed[32];
  std::uint32_t count = 0;
  do {
    reversed[count] = static_cast<unsigned char>(kDigits[value % radix]);
    ++count;
    value /= radix;
  } while (value != 0);
  grow_to_fit(std::int64_t{length_} + count);
  while (count > 0) {
    --count;
    units_[length_] = reversed[count];
    ++length_;
  }
}

Text TextBuilder::finish() && {
  Text text(std::exchange(units_, nullptr), std::exchange(length_, 0));
  capacity_ = 0;
  return text;
}

Text text_from_ascii(const char* literal) {
  TextBuilder builder;
  builder.push_ascii(literal);
  return std::move(builder).finish();
}

Text text_slice(const Text& text, std::uint32_t start, std::uint32_t end) {
  TextBuilder builder(std::int64_t{end} - std::int64_t{start});
  for (std::uint32_t i = start; i < end; ++i) {
    builder.push(text.at(i));
  }
  return std::move(builder).finish();
}

}  // namespace mvc
