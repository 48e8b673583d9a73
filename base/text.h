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

// An immutable sequence of UTF-16 code units. Surrogates are ordinary units
// here: nothing pairs or validates them until a text is encoded for the host.
// A text owns its units, or reads a string literal in place; it moves but
// does not copy, so that a long capture is never duplicated by accident. A
// text moved from is empty.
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
    if (narrow_ != nullptr) {
      return narrow_[index];
    }
    return storage_.wide[index];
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

  // The ASCII string literal `literal`, read where it stands: the fixed
  // texts of a run (the command line, the variables' names) cost no
  // allocation. Only for arrays that live as long as the program, as a
  // string literal does.
  template <std::size_t Size>
  static Text of_literal(const char (&literal)[Size]) noexcept {
    static_assert(Size - 1 <= kTextMaxLength);
    return Text(reinterpret_cast<const std::uint8_t*>(literal),
                static_cast<std::uint32_t>(Size - 1));
  }

 private:
  friend class TextBuilder;
  Text(text_storage::Storage storage, std::uint32_t length) noexcept
      : storage_(std::move(storage)),
        narrow_(storage_.narrow.get()),
        length_(length) {}
  Text(const std::uint8_t* literal, std::uint32_t length) noexcept
      : narrow_(length != 0 ? literal : nullptr), length_(length) {}
  [[noreturn]] static void fail_index_outside();

  text_storage::Storage storage_;
  // The units one byte each: those of storage_.narrow, or a literal's.
  const std::uint8_t* narrow_ = nullptr;
  std::uint32_t length_ = 0;
};

// Collects units for one new text. Every length it is asked for or grows to
// is checked against 0 and kTextMaxLength; a failed check is fatal. It
// stores units as narrowly as it can and widens when a unit needs it.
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

  // This function is performance-critical: every unit of every text passes
  // through it. Please benchmark any change (make bench).
  void push(char16_t unit) {
    if (length_ == capacity_) {
      grow_to_fit(std::int64_t{length_} + 1);
    }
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

  // The `count` units at `units`, each below 0x100, as `count` pushes would
  // add them, with the same growth: a bulk copy while the builder is narrow.
  // Performance-critical like push(): please benchmark any change.
  void push_narrow(const std::uint8_t* units, std::uint32_t count) {
    if (storage_.narrow && capacity_ - length_ >= count) {
      std::memcpy(storage_.narrow.get() + length_, units, count);
      length_ += count;
      return;
    }
    push_narrow_growing(units, count);
  }

  // Code points above 0xFFFF become a surrogate pair; above 0x10FFFF is fatal.
  void push_code_point(std::uint32_t code_point);
  // Each byte of the NUL-terminated ASCII `literal` becomes one unit.
  void push_ascii(const char* literal);
  // The same for a string literal, whose length the compiler knows, so that
  // the copy is a few moves: the report is built of these.
  template <std::size_t Size>
  void push_literal(const char (&literal)[Size]) {
    constexpr auto count = static_cast<std::uint32_t>(Size - 1);
    if (length_ + count > capacity_) {
      grow_to_fit(std::int64_t{length_} + count);
    }
    push_narrow(reinterpret_cast<const std::uint8_t*>(literal), count);
  }
  // `value` in base `radix` (2 to 36, else fatal), lower-case digits, no
  // leading zeros.
  void push_unsigned(std::uint32_t value, std::uint32_t radix);

  [[nodiscard]] Text finish() &&;

 private:
  TextBuilder(text_storage::Storage storage, std::uint32_t capacity) noexcept
      : storage_(std::move(storage)), capacity_(capacity) {}
  void grow_to_fit(std::int64_t needed);
  void widen();
  void push_narrow_growing(const std::uint8_t* units, std::uint32_t count);

  // Narrow from the start; `narrow` is null only once the builder has
  // widened, or before it has any room at all.
  text_storage::Storage storage_;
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
