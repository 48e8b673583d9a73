#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Tests on eight bytes at once, for the loops that scan long texts: each
// gives a word whose bit 7 of a byte is set exactly where that byte passes
// the test. Every byte is worked on in its own lane, with no carry or
// borrow across lanes, so that every flag is exact. The fast paths that use
// them are each checked against the plain unit-by-unit form, at every place
// of a word and with every unit that a word could mistake for another
// (FastPaths.OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun and
// FastPaths.EveryDigitIsFoundAtEveryPlace).

namespace mvc::byte_words {

inline constexpr std::uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at `bytes`, the first in the lowest lane on a
// little-endian machine, whatever their alignment.
[[nodiscard]] inline std::uint64_t load(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The position, 0 to 7, of the first byte flagged in `flags` (not 0).
[[nodiscard]] inline int first_flagged(std::uint64_t flags) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(flags) / 8;
  } else {
    return std::countl_zero(flags) / 8;
  }
}

// Bytes from 0x80 up.
[[nodiscard]] constexpr std::uint64_t at_least_0x80(std::uint64_t word) {
  return word & kHighBits;
}

// Bytes below `limit` (at most 0x80). A lane adds at most 0x7F and 0x80,
// which stays below 0x100: nothing carries into the next lane.
[[nodiscard]] constexpr std::uint64_t below(std::uint64_t word,
                                            std::uint8_t limit) {
  const std::uint64_t lanes =
      (word & kLowSevenBits) + 0x0101010101010101ULL * (0x80U - limit);
  return ~lanes & ~word & kHighBits;
}

// Bytes equal to `value` (below 0x80).
[[nodiscard]] constexpr std::uint64_t equal(std::uint64_t word,
                                            std::uint8_t value) {
  const std::uint64_t differences =
      (word & kLowSevenBits) ^ (0x0101010101010101ULL * value);
  return below(differences, 1) & ~word;
}

// Bytes from '0' to '9'.
[[nodiscard]] constexpr std::uint64_t digits(std::uint64_t word) {
  return below(word, '9' + 1) & ~below(word, '0');
}

// Whether `flags`, a test on a word as above, is true of `byte`: every lane
// is exact, so a byte alone in the lowest lane is decided as in any word.
template <typename Flags>
[[nodiscard]] constexpr bool flagged(Flags flags, std::uint8_t byte) {
  return (flags(std::uint64_t{byte}) & 0x80U) != 0;
}

// How many of the `size` bytes at `bytes` come before the first one that
// `flags`, a test on a word as above, flags: eight at a time, then the last
// few one by one.
template <typename Flags>
[[nodiscard]] std::size_t run_length(const std::uint8_t* bytes,
                                     std::size_t size, Flags flags) {
  std::size_t run = 0;
  while (size - run >= 8) {
    const std::uint64_t word_flags = flags(load(bytes + run));
    if (word_flags != 0) {
      return run + static_cast<std::size_t>(first_flagged(word_flags));
    }
    run += 8;
  }
  while (run < size && !flagged(flags, bytes[run])) {
    ++run;
  }
  return run;
}

}  // namespace mvc::byte_words
