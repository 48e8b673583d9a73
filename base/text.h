#pragma once

#include <cstdint>
#include <optional>

namespace mvc {

// The longest text there can be, in code units (2^28 - 1).
inline constexpr std::int64_t kTextMaxLength = 268'435'455;

// How a text stores its units: one byte each while every unit is below
// 0x100, as in nearly every version banner and report, two bytes otherwise.
// Only memory depends on it; every unit reads the same either way.
enum class UnitWidth : std::uint8_t { kNarrow, kWide };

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
  [[nodiscard]] UnitWidth width() const noexcept { return width_; }

  // The unit at `index`; an index outside the text is a fatal error.
  [[nodiscard]] char16_t at(std::uint32_t index) const {
    if (index >= length_) {
      fail_index_outside(index);
    }
    if (width_ == UnitWidth::kNarrow) {
      return static_cast<const unsigned char*>(storage_)[index];
    }
    return static_cast<const char16_t*>(storage_)[index];
  }

 private:
  friend class TextBuilder;
  Text(void* storage, std::uint32_t length, UnitWidth width) noexcept
      : storage_(storage), length_(length), width_(width) {}
  [[noreturn]] void fail_index_outside(std::uint32_t index) const;

  void* storage_ = nullptr;
  std::uint32_t length_ = 0;
  UnitWidth width_ = UnitWidth::kNarrow;
};

// Collects units for one new text. Every length it is asked for or grows to
// is checked against 0 and kTextMaxLength; a failed check is fatal. It
// stores units as narrowly as it can and widens when a unit needs it.
class TextBuilder {
 public:
  // Room for `capacity` units up front; the builder still grows past it.
  explicit TextBuilder(std::int64_t capacity = 0,
                       UnitWidth width = UnitWidth::kNarrow);
  TextBuilder(TextBuilder&& other) noexcept;
  TextBuilder& operator=(TextBuilder&&) = delete;
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder();

  // For lengths that come from outside: absent instead of fatal when
  // `capacity` is out of range or the memory cannot be had.
  static std::optional<TextBuilder> try_with_capacity(
      std::int64_t capacity, UnitWidth width = UnitWidth::kNarrow);

  void push(char16_t unit) {
    if (length_ == capacity_) {
      grow_to_fit(std::int64_t{length_} + 1);
    }
    if (width_ == UnitWidth::kNarrow) {
      if (unit <= 0xFF) {
        static_cast<unsigned char*>(storage_)[length_] =
            static_cast<unsigned char>(unit);
        ++length_;
        return;
      }
      widen();
    }
    static_cast<char16_t*>(storage_)[length_] = unit;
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
  TextBuilder(void* storage, std::uint32_t capacity, UnitWidth width)
      : storage_(storage), capacity_(capacity), width_(width) {}
  void grow_to_fit(std::int64_t needed);
  void widen();

  void* storage_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t capacity_ = 0;
  UnitWidth width_ = UnitWidth::kNarrow;
};

// A text of the ASCII bytes of `literal`.
[[nodiscard]] Text text_from_ascii(const char* literal);

// The units from `start` up to but not including `end`; a range that does not
// lie inside `text` is fatal.
[[nodiscard]] Text text_slice(const Text& text, std::uint32_t start,
                              std::uint32_t end);

}  // namespace mvc
