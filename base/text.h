#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "base/heap.h"

namespace mvc {

// The longest text there can be, in code units (2^28 - 1).
inline constexpr std::int64_t kTextMaxLength = 268'435'455;

namespace text_storage {

// A text stores its units one byte each while every unit is below 0x100, as
// in nearly every version banner and report, and two bytes each otherwise.
// Only memory depends on it: every unit reads the same either way.
struct Storage {
  HeapArray<std::uint8_t> narrow;
  HeapArray<char16_t> wide;
};

}  // namespace text_storage

// A string literal of ASCII characters, checked where it is written: the
// compiler refuses a byte from 0x80 up, which would silently become a
// Latin-1 unit, an array that is not one NUL-terminated string, whose
// length would be wrong, and an array that is not a constant, such as a
// local one, which would dangle once its function returns.
class AsciiLiteral {
 public:
  template <std::size_t Size>
  // NOLINTNEXTLINE(google-explicit-constructor): written as a plain literal.
  consteval AsciiLiteral(const char (&literal)[Size])
      : chars_(literal), length_(Size - 1) {
    static_assert(Size - 1 <= kTextMaxLength);
    for (std::size_t i = 0; i < Size; ++i) {
      if (static_cast<unsigned char>(literal[i]) >= 0x80) {
        literal_holds_a_byte_from_0x80_up();
      }
      if ((literal[i] == 0) != (i + 1 == Size)) {
        literal_is_not_one_nul_terminated_string();
      }
    }
  }

  [[nodiscard]] const std::uint8_t* units() const noexcept {
    return reinterpret_cast<const std::uint8_t*>(chars_);
  }
  [[nodiscard]] std::uint32_t length() const noexcept {
    return static_cast<std::uint32_t>(length_);
  }

 private:
  // Never defined: calling one stops the compiler at the offending literal.
  static void literal_holds_a_byte_from_0x80_up();
  static void literal_is_not_one_nul_terminated_string();

  const char* chars_;
  std::size_t length_;
};

// An immutable sequence of UTF-16 code units. Surrogates are ordinary units
// here: nothing pairs or validates them until a text is encoded for the host.
// It moves but does not copy, so that a long capture is never duplicated by
// accident; a text moved from is empty.
//
// A text is in one of three states, which narrow_ and storage_ tell:
//   - owned and narrow: every unit is below 0x100, one byte each, in
//     storage_.narrow, and narrow_ points there;
//   - owned and wide: two bytes a unit in storage_.wide, narrow_ null;
//   - borrowed: narrow_ points into an ASCII literal, which lives as long as
//     the program, and storage_ holds nothing.
// A text without units is owned and holds nothing at all.
class Text {
 public:
  Text() noexcept = default;
  Text(Text&& other) noexcept
      : storage_(std::move(other.storage_)),
        narrow_(std::exchange(other.narrow_, nullptr)),
        length_(std::exchange(other.length_, 0)) {}
  Text& operator=(Text&& other) noexcept {
    storage_ = std::move(other.storage_);
    narrow_ = std::exchange(other.narrow_, nullptr);
    length_ = std::exchange(other.length_, 0);
    return *this;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() = default;

  [[nodiscard]] std::uint32_t length() const noexcept { return length_; }

  // The unit at `index`; an index outside the text is a fatal error.
  [[nodiscard]] char16_t at(std::uint32_t index) const {
    if (index >= length_) {
      fail_index_outside();
    }
    return narrow_ != nullptr ? narrow_[index] : storage_.wide[index];
  }

  // The units themselves, for the few loops that walk a whole text and are
  // bounded by its length: one byte each where every unit is below 0x100,
  // else null; two bytes each where some unit is not, else null. Both are
  // null for a text without units. Everything else reads through at().
  [[nodiscard]] const std::uint8_t* narrow_units() const noexcept {
    return narrow_;
  }
  [[nodiscard]] const char16_t* wide_units() const noexcept {
    return storage_.wide.get();
  }

  [[nodiscard]] bool borrowed() const noexcept {
    return narrow_ != nullptr && narrow_ != storage_.narrow.get();
  }

  // The text of `literal`, borrowed: the fixed texts of a run (the command
  // line, the variables' names) cost no allocation.
  static Text of_literal(AsciiLiteral literal) noexcept {
    return Text(literal);
  }

 private:
  friend class TextBuilder;
  Text(text_storage::Storage owned, std::uint32_t length) noexcept
      : storage_(std::move(owned)),
        narrow_(storage_.narrow.get()),
        length_(length) {}
  explicit Text(AsciiLiteral borrowed) noexcept
      : narrow_(borrowed.length() != 0 ? borrowed.units() : nullptr),
        length_(borrowed.length()) {}
  [[noreturn]] static void fail_index_outside();

  text_storage::Storage storage_;
  const std::uint8_t* narrow_ = nullptr;
  std::uint32_t length_ = 0;
};

// Collects units for one new text. Every length it is asked for or grows to
// is checked against 0 and kTextMaxLength; a failed check is fatal. It
// stores units as narrowly as it can and widens when a unit needs it.
//
// Between calls, length_ <= capacity_ <= kTextMaxLength, with room for
// capacity_ units in storage_.narrow, or in storage_.wide once a unit above
// 0xFF has come, or in neither while capacity_ is 0. reserve_for is the one
// growth step: to what is needed, twice the capacity or 16 units, whichever
// is most, and at most kTextMaxLength. Finished without units, it gives the
// empty text, holding nothing.
class TextBuilder {
 public:
  // Room for `capacity` units up front; the builder still grows past it.
  explicit TextBuilder(std::int64_t capacity = 0);
  TextBuilder(TextBuilder&& other) noexcept
      : storage_(std::move(other.storage_)),
        length_(std::exchange(other.length_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  TextBuilder& operator=(TextBuilder&&) = delete;
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder() = default;

  // For lengths that come from outside: absent instead of fatal when
  // `capacity` is out of range or the memory cannot be had.
  static std::optional<TextBuilder> try_with_capacity(std::int64_t capacity);

  // Every unit that is not copied with a run passes through here.
  void push(char16_t unit) {
    reserve_for(1);
    if (storage_.narrow) {
      if (unit <= 0xFF) {
        storage_.narrow[length_] = static_cast<std::uint8_t>(unit);
        ++length_;
        return;
      }
      widen();
    }
    storage_.wide[length_] = unit;
    ++length_;
  }

  // The `count` units at `units`, each below 0x100: the runs of a narrow
  // text, copied whole while the builder is narrow.
  void push_narrow(const std::uint8_t* units, std::uint32_t count) {
    reserve_for(count);
    if (storage_.narrow) {
      std::memcpy(storage_.narrow.get() + length_, units, count);
    } else {
      for (std::uint32_t i = 0; i < count; ++i) {
        storage_.wide[length_ + i] = units[i];
      }
    }
    length_ += count;
  }

  // The fixed pieces of the report.
  void push_literal(AsciiLiteral literal) {
    push_narrow(literal.units(), literal.length());
  }

  // Code points above 0xFFFF become a surrogate pair; above 0x10FFFF is fatal.
  void push_code_point(std::uint32_t code_point);
  // `value` in base `radix` (2 to 36, else fatal), lower-case digits, no
  // leading zeros.
  void push_unsigned(std::uint32_t value, std::uint32_t radix);

  [[nodiscard]] Text finish() &&;

 private:
  TextBuilder(text_storage::Storage storage, std::uint32_t capacity) noexcept
      : storage_(std::move(storage)), capacity_(capacity) {}
  // The one place the builder grows: room for `count` more units.
  void reserve_for(std::uint32_t count) {
    if (capacity_ - length_ < count) {
      grow_to_fit(std::int64_t{length_} + count);
    }
  }
  void grow_to_fit(std::int64_t needed);
  void widen();

  text_storage::Storage storage_;
  std::uint32_t length_ = 0;
  std::uint32_t capacity_ = 0;
};

// The units from `start` up to but not including `end`; a range that does not
// lie inside `text` is fatal.
[[nodiscard]] Text text_slice(const Text& text, std::uint32_t start,
                              std::uint32_t end);

}  // namespace mvc
