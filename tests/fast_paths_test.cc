// The conversions' fast paths, which work on whole words and runs, against
// the plain unit-by-unit forms, on random texts and bytes that mix ASCII,
// control units, quotation marks and backslashes, Latin-1, wider units,
// surrogates (paired and not), zero units and invalid bytes, at lengths
// around the word of eight bytes and the buffers of the capture.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "probe/utf8.h"
#include "tests/support/plain_forms.h"
#include "tests/support/printed.h"
#include "tests/support/units.h"
#include "version_check.h"

namespace mvc {
namespace {

using testing_support::plain_decode;
using testing_support::plain_json_escape;
using testing_support::plain_utf8;
using testing_support::printed;
using testing_support::text_of;
using testing_support::units_of;

// Lengths at and around the word, a line buffer and the first capture
// buffer.
std::vector<std::size_t> lengths() {
  std::vector<std::size_t> sizes;
  for (std::size_t size = 0; size <= 40; ++size) {
    sizes.push_back(size);
  }
  for (const std::size_t around : {1023UL, 1024UL, 4096UL}) {
    for (std::size_t size = around - 9; size <= around + 9; ++size) {
      sizes.push_back(size);
    }
  }
  return sizes;
}

// One unit of a kind that the fast paths treat in its own way; `latin1`
// keeps every unit below 0x100, so that the text is held one byte a unit.
char16_t random_unit(std::mt19937& random, bool latin1) {
  const char16_t pool[] = {u'a',    u'7',    u'.',    u' ',    u'"',
                           u'\\',   u'\n',   u'\t',   u'\x01', u'\x1f',
                           u'\x7f', u'\x80', u'\xe9', u'\xff', u'\0'};
  const char16_t wide[] = {u'\x100',  u'\x20ac', u'\xd800', u'\xdbff',
                           u'\xdc00', u'\xdfff', u'\xfffd', u'\xffff'};
  const std::size_t pick = random() % (latin1 ? 15 : 23);
  if (pick < 15) {
    return pool[pick];
  }
  return wide[pick - 15];
}

// Mostly one kind of unit, as a real banner is: runs of ASCII letters with
// a few others among them.
std::u16string random_units(std::mt19937& random, std::size_t size,
                            bool latin1) {
  std::u16string units;
  const unsigned others = random() % 4;  // in eighths: 0, 1, 2 or 3
  for (std::size_t i = 0; i < size; ++i) {
    units += random() % 8 < others ? random_unit(random, latin1)
                                   : static_cast<char16_t>(u'a' + i % 26);
  }
  return units;
}

// Bytes of every shape the decoder meets, zero bytes left out.
std::string random_bytes(std::mt19937& random, std::size_t size) {
  const char* const pieces[] = {"a",
                                "1.2.3",
                                "\x01",
                                "\x7f",
                                "\xc3\xa9",
                                "\xe2\x82\xac",
                                "\xf0\x9f\x8c\x99",
                                "\xed\xa0\x80",
                                "\x80",
                                "\xbf",
                                "\xc0",
                                "\xe2",
                                "\xf0\x90",
                                "\xf8\x88\x80\x80",
                                "\xff"};
  std::string bytes;
  while (bytes.size() < size) {
    bytes += random() % 3 == 0 ? pieces[random() % 15] : "x";
  }
  bytes.resize(size);
  return bytes;
}

TEST(FastPaths, DecodingGivesThePlainUnits) {
  // The same cases on every run, so that a failure can be had again.
  std::mt19937 random(1);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (const std::size_t size : lengths()) {
    for (int round = 0; round < 8; ++round) {
      const std::string bytes = random_bytes(random, size);
      SCOPED_TRACE(testing::PrintToString(bytes));
      const std::optional<std::u16string> decoded =
          units_of(utf8_to_text(bytes.c_str()));
      if (bytes.empty()) {
        EXPECT_FALSE(decoded);
        continue;
      }
      EXPECT_EQ(decoded, plain_decode(bytes));
      EXPECT_EQ(utf8_text_length(bytes.c_str()),
                static_cast<std::int64_t>(plain_decode(bytes).size()));
    }
  }
}

// Hands `check` random units of every length of lengths(), once held one
// byte a unit and once not, with the generator for more of its own.
template <typename Check>
void for_each_random_text(unsigned seed, Check check) {
  std::mt19937 random(seed);
  for (const std::size_t size : lengths()) {
    for (const bool latin1 : {true, false}) {
      const std::u16string units = random_units(random, size, latin1);
      SCOPED_TRACE(testing::PrintToString(units));
      check(units, random);
    }
  }
}

TEST(FastPaths, EncodingAndWritingGiveThePlainBytes) {
  for_each_random_text(2, [](const std::u16string& units, std::mt19937&) {
    const std::u16string before_zero = units.substr(0, units.find(u'\0'));
    const Utf8String bytes = text_to_utf8(text_of(units));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes.get()), plain_utf8(before_zero));
    EXPECT_EQ(printed(units), plain_utf8(units) + "\n");
  });
}

TEST(FastPaths, EscapingGivesThePlainJson) {
  for_each_random_text(3, [](const std::u16string& units, std::mt19937&) {
    EXPECT_EQ(units_of(json_escape(text_of(units))), plain_json_escape(units));
  });
}

TEST(FastPaths, SlicingAndTheFirstDigitGiveThePlainAnswers) {
  for_each_random_text(4, [](std::u16string units, std::mt19937& random) {
    const std::size_t size = units.size();
    if (size > 0 && random() % 2 == 0) {
      units[random() % size] = u"0123456789"[random() % 10];
    }
    SCOPED_TRACE(testing::PrintToString(units));
    const Text text = text_of(units);
    const std::optional<SemVer> parsed = parse_semver(text);
    const std::optional<testing_support::PlainTriple> expected =
        testing_support::plain_parse_semver(std::u16string_view(units));
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (parsed && expected) {
      EXPECT_EQ(parsed->major, expected->major);
      EXPECT_EQ(parsed->minor, expected->minor);
      EXPECT_EQ(parsed->patch, expected->patch);
    }
    const auto start = static_cast<std::uint32_t>(size / 3);
    const auto end = static_cast<std::uint32_t>(size - size / 4);
    EXPECT_EQ(units_of(text_slice(text, start, end)),
              units.substr(start, end - start));
  });
}

// Every unit that a word-at-a-time test could take for another: the ASCII
// units that are escaped or stand next to those that are, and every unit
// from 0x80 to 0xFF, whose low seven bits are those of an ASCII unit.
std::vector<char16_t> units_a_word_test_could_mistake() {
  std::vector<char16_t> units = {u'"', u'\\', u'\x01', u'\x1f', u' ',
                                 u'!', u'#',  u'[',    u']',    u'\x7f'};
  for (char16_t unit = 0x80; unit <= 0xFF; ++unit) {
    units.push_back(unit);
  }
  return units;
}

TEST(FastPaths, OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun) {
  // Long ASCII runs are taken eight units at a time: one unit that is not
  // its own plain byte, or could be taken for one that is not, at every
  // place in and around such blocks.
  for (const char16_t other : units_a_word_test_could_mistake()) {
    for (std::size_t at = 0; at < 80; ++at) {
      std::u16string units(80, u'a');
      units[at] = other;
      SCOPED_TRACE(testing::PrintToString(units));
      const std::string bytes = plain_utf8(units);
      EXPECT_EQ(printed(units), bytes + "\n");
      const Utf8String encoded = text_to_utf8(text_of(units));
      ASSERT_TRUE(encoded);
      EXPECT_EQ(std::string(encoded.get()), bytes);
      EXPECT_EQ(units_of(json_escape(text_of(units))),
                plain_json_escape(units));
      EXPECT_EQ(units_of(utf8_to_text(bytes.c_str())), plain_decode(bytes));
    }
  }
}

TEST(FastPaths, RunsOfEscapesLongerThanABufferAreEscapedWhole) {
  // Escaped forms are gathered a buffer at a time, the shortest two units
  // and the longest six: runs of each far past a buffer's worth, after a
  // banner and alone.
  for (const char16_t escaped : {u'"', u'\\', u'\n', u'\x01'}) {
    for (const std::size_t count : {511UL, 512UL, 600UL, 1100UL, 3000UL}) {
      for (const std::u16string& before :
           {std::u16string(u"moon 1.2.3 "), std::u16string()}) {
        const std::u16string units = before + std::u16string(count, escaped);
        SCOPED_TRACE(testing::PrintToString(units.substr(0, 16)) + " x " +
                     std::to_string(count));
        EXPECT_EQ(units_of(json_escape(text_of(units))),
                  plain_json_escape(units));
      }
    }
  }
}

TEST(FastPaths, EveryDigitIsFoundAtEveryPlace) {
  // "/" and ":" lie just below and above the digits; 0xB0 and 0xB9 have a
  // digit's low seven bits.
  for (const char16_t before : {u'/', u'\xb0', u'\xb9'}) {
    for (std::size_t at = 0; at <= 24; ++at) {
      for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const std::u16string units = std::u16string(at, before) + digit +
                                     u".." + std::u16string(9, u':');
        const std::optional<SemVer> parsed = parse_semver(text_of(units));
        if (!parsed) {
          FAIL() << "no version in " << testing::PrintToString(units);
        }
        EXPECT_EQ(parsed->major, digit - u'0');
      }
    }
  }
}

}  // namespace
}  // namespace mvc
