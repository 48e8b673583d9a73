#pragma once

#include <cstdint>
#include <optional>

namespace mvc {

// The longest text there can be, in code units (2^28 - 1).
inline constexpr std::int64_t kTextMaxLength = 268'435'455;

// An immutable sequence of UTF-16 code units. Surrogates are ordinary units
// here: nothing pairs or validates them until a text is encoded for the host.
// A text owns its units; it moves but does not copy, so that a long capture
// is never duplicated by accident.
class Text {
 public:
  Text() noexcept = default;
  Text(Text&& other) noexcept;
  Text& operator=(Text&& other) noexcept;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text();

  [[nodiscard]] std::uint32_t length() const noexcept { return length_; }

  // The unit at `index`; an index outside the text is a fatal error.
  [[nodiscard]] char16_t at(std::uint32_t index) const {
    if (index >= length_) {
      fail_index_outside(index);
    }
    return units_[index];
  }

 private:
  friend class TextBuilder;
  Text(char16_t* units, std::uint32_t length) noexcept
      : units_(units), length_(length) {}
  [[noreturn]] void fail_index_outside(std::uint32_t index) const;

  char16_t* units_ = nullptr;
  std::uint32_t length_ = 0;
};

// Collects units for one new text. Every length it is asked for or grows to
// is checked against 0 and kTextMaxLength; a failed check is fatal.
class TextBuilder {
 public:
  // Room for `capacity` units up front; the builder still grows past it.
  explicit TextBuilder(std::int64_t capacity = 0);
  TextBuilder(TextBuilder&& other) noexcept;
  TextBuilder& operator=(TextBuilder&&) = delete;
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder();

  // For lengths that come from outside: absent instead of fatal when
  // `capacity` is out of range or the memory cannot be had.
  static std::optional<TextBuilder> try_with_capacity(std::int64_t capacity);

  [[nodiscard]] std::uint32_t length() const noexcept { return length_; }

  void push(char16_t unit) {
    if (length_ == capacity_) {
      grow_to_fit(std::int64_t{length_} + 1);
    }
    units_[length_] = unit;
    ++length_;
  }
  // Code points above 0xFFFF become a surrogate pair; above 0x10FFFF is fatal.
  void push_code_point(std::uint32_t code_point);
  // Each byte of the NUL-terminated ASCII `literal` becomes one unit.
  void push_ascii(const char* literal);
  void push_text(const Text& text);
  // `value` in base `radix` (2 to 36, else fatal), lower-case digits, no
  // leading zeros.
  void push_unsigned(std::uint32_t value, std::uint32_t radix);

  [[nodiscard]] Text finish() &&;

 private:
  struct Unchecked {};
  TextBuilder(Unchecked /*tag*/, char16_t* units, std::uint32_t capacity)
      : units_(units), capacity_(capacity) {}
  void grow_to_fit(std::int64_t needed);

  char16_t* units_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t capacity_ = 0;
};

// A text of the ASCII bytes of `literal`.
[[nodiscard]] Text text_from_ascii(const char* literal);

// The units from `start` up to but not including `end`; a range that does not
// lie inside `text` is fatal.
[[nodiscard]] Text text_slice(const Text& text, std::uint32_t start,
                              std::uint32_t end);

}  // namespace mvc
