/*
 * Checks how texts are built, sliced, moved and borrowed, and how the array type behind heap
 * storage resizes. Much of it turns on the two storage forms: units up to 0xFF take one byte each,
 * and a larger unit makes the whole text two bytes wide. Most tests drive a builder through growth
 * or widening, finish it and compare the units read back with a standard string.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/heap.h"
#include "tests/support/units.h"

namespace mvc {

using testing_support::text_of;
using testing_support::units_of;
namespace {

TEST(TextBuilder, CollectsUnitsPastItsInitialCapacity) {
  // The first literal fills the room for two units, so what follows has to make the buffer grow.
  // 0xE9 is above ASCII but still fits one byte.
  TextBuilder builder(2);
  builder.push_literal("ab");
  builder.push(u'\xE9');
  builder.push_literal("cd");
  for (int i = 0; i < 100; ++i) {
    builder.push(u'x');
  }
  // The literal is split after \xE9 because a hex escape takes all the hex digits that follow, c
  // and d among them.
  EXPECT_EQ(units_of(std::move(builder).finish()),
            u"ab\xE9"
            u"cd" +
                std::u16string(100, u'x'));
}

TEST(TextBuilder, RunsOfNarrowUnitsGrowAndWidenAsPushesWould) {
  // Runs longer than the room left, into a narrow and a widened builder.
  std::u16string expected;
  std::vector<std::uint8_t> run(100);
  for (std::size_t i = 0; i < run.size(); ++i) {
    // The values run from 0x30 to 0x93, past ASCII but within one byte. The remainder would keep a
    // longer run at or below 0xEF.
    run[i] = static_cast<std::uint8_t>(0x30 + i % 0xC0);
    expected += static_cast<char16_t>(run[i]);
  }
  for (const bool widened : {false, true}) {
    // Both runs overflow the room for three units. In the second pass the euro sign comes first,
    // so the bytes of the runs must be spread to two bytes each.
    TextBuilder builder(3);
    std::u16string units;
    if (widened) {
      builder.push(u'\x20AC');
      units += u'\x20AC';
    }
    builder.push_narrow(run.data(), 10);
    builder.push_narrow(run.data(), static_cast<std::uint32_t>(run.size()));
    units += expected.substr(0, 10) + expected;
    EXPECT_EQ(units_of(std::move(builder).finish()), units) << widened;
  }
}

TEST(TextBuilder, CodePointsAboveTheBasicPlaneBecomePairs) {
  TextBuilder builder;
  // 0xD800 goes in as one lone unit, while values from 0x10000 up are split. For 0x1F600, taking
  // off 0x10000 leaves 0xF600, whose top ten bits 0x3D give D83D and whose low ten bits 0x200 give
  // DE00.
  for (const std::uint32_t code_point :
       {0x41U, 0xFFFFU, 0xD800U, 0x10000U, 0x1F600U, 0x10FFFFU}) {
    builder.push_code_point(code_point);
  }
  EXPECT_EQ(units_of(std::move(builder).finish()),
            u"A\xFFFF\xD800\xD800\xDC00\xD83D\xDE00\xDBFF\xDFFF");
}

TEST(TextBuilder, WritesNumbersInEveryRadix) {
  // 2147483648 would turn negative if it were treated as signed. 4294967295 in radix 2 needs 32
  // digits, the longest output a 32-bit value can have, and 36 in radix 36 is the first to need a
  // second digit there.
  const struct {
    std::uint32_t value;
    std::uint32_t radix;
    const char16_t* digits;
  } cases[] = {
      {0, 10, u"0"},
      {7, 10, u"7"},
      {2147483648U, 10, u"2147483648"},
      {4294967295U, 10, u"4294967295"},
      {4294967295U, 2, u"11111111111111111111111111111111"},
      {0x1B, 16, u"1b"},
      {35, 36, u"z"},
      {36, 36, u"10"},
  };
  for (const auto& c : cases) {
    TextBuilder builder;
    builder.push_unsigned(c.value, c.radix);
    EXPECT_EQ(units_of(std::move(builder).finish()), c.digits)
        << c.value << " in radix " << c.radix;
  }
}

TEST(TextBuilder, KeepsEveryUnitWhenAWideOneComesAfterNarrowOnes) {
  // A unit above 0xFF arriving in a full, a half-full and an empty buffer,
  // after units that fitted one byte each.
  for (const std::int64_t capacity : {0, 5, 40}) {
    TextBuilder builder(capacity);
    builder.push_literal("ab");
    builder.push(u'\xFF');
    builder.push(u'\x20AC');
    // Literals, digits and small units that come after the widening must be stored in the wide
    // form too.
    builder.push_literal("cd");
    builder.push_unsigned(255, 16);
    builder.push(u'\xFF');
    EXPECT_EQ(units_of(std::move(builder).finish()),
              u"ab\xFF\x20AC"
              u"cdff\xFF")
        << capacity;
  }
}

TEST(TextBuilder, KeepsEveryUnitBelow256AndAbove) {
  // 0x0100 is the smallest unit that does not fit one byte, and 0xFFFF the largest there is.
  for (const char16_t first_wide : {u'\x0100', u'\xD800', u'\xFFFF'}) {
    TextBuilder builder;
    for (char16_t unit = 0; unit <= 0xFF; ++unit) {
      builder.push(unit);
    }
    builder.push(first_wide);
    for (char16_t unit = 0; unit <= 0xFF; ++unit) {
      builder.push(unit);
    }
    const Text text = std::move(builder).finish();
    // 256 narrow units, the wide one at index 256, then the same 256 again from index 257.
    ASSERT_EQ(text.length(), 513U);
    for (std::uint32_t i = 0; i < 256; ++i) {
      EXPECT_EQ(text.at(i), i);
      EXPECT_EQ(text.at(257 + i), i);
    }
    EXPECT_EQ(text.at(256), first_wide);
  }
}

TEST(TextSlice, CopiesTextsOfAnyUnits) {
  // The digits and dots take indexes 0 to 4, the lone surrogate 5 and the accented letter 6. Slice
  // ends are exclusive, so 5 to 7 takes the last two. The last slice holds one unit that would fit
  // a byte, taken from a wide source.
  const Text wide = text_of(u"1.2.3\xD800\x00E9");
  EXPECT_EQ(units_of(text_slice(wide, 5, 7)), u"\xD800\x00E9");
  EXPECT_EQ(units_of(text_slice(wide, 1, 6)), u".2.3\xD800");
  EXPECT_EQ(units_of(text_slice(wide, 6, 7)), u"\x00E9");
}

TEST(TextBuilder, TheLimitIs268435455Units) {
  // The limit is 2 to the power 28, less one.
  EXPECT_EQ(kTextMaxLength, 268'435'455);
  EXPECT_FALSE(TextBuilder::try_with_capacity(-1));
  EXPECT_FALSE(TextBuilder::try_with_capacity(268'435'456));
  EXPECT_TRUE(TextBuilder::try_with_capacity(0));
  EXPECT_TRUE(TextBuilder::try_with_capacity(1000));
  EXPECT_TRUE(TextBuilder::try_with_capacity(268'435'455));
  // The fatal builder takes the longest length there is (asking for one
  // more is fatal; see the fatal-error tests).
  TextBuilder longest(268'435'455);
  // Length follows the units pushed, not the room reserved, so one push gives a text of one unit.
  longest.push(u'x');
  EXPECT_EQ(units_of(std::move(longest).finish()), u"x");
}

TEST(Text, MovesLeaveTheSourceEmpty) {
  // Owned units, one and two bytes each, and a literal's, moved by
  // construction and by assignment: the source keeps no pointer to them.
  static constexpr char kLiteral[] = "lit";
  const auto texts = [] {
    std::vector<Text> made;
    made.push_back(text_of(u"abc"));
    made.push_back(text_of(u"a\x20AC"));
    made.push_back(Text::of_literal(kLiteral));
    return made;
  };
  // In the same order as the texts above, since the loop pairs them by index.
  const std::u16string expected[] = {u"abc", u"a\x20AC", u"lit"};
  std::vector<Text> sources = texts();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    Text& a = sources[i];
    Text b(std::move(a));
    EXPECT_EQ(a.length(), 0U);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.narrow_units(), nullptr);
    EXPECT_EQ(a.wide_units(), nullptr);
    EXPECT_EQ(units_of(b), expected[i]);
    // A text that was moved from can be assigned to again and then holds the units as before.
    a = std::move(b);
    EXPECT_EQ(units_of(a), expected[i]);
    EXPECT_EQ(b.length(), 0U);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.narrow_units(), nullptr);
    EXPECT_EQ(b.wide_units(), nullptr);
    EXPECT_EQ(units_of(b), u"");
  }
}

TEST(Text, ALiteralIsReadInPlaceAndMovesAsAnyText) {
  // A borrowed text points into this array, so the array has to outlive it; static storage sees to
  // that. The equal pointers below show that nothing was copied.
  static constexpr char kLiteral[] = "moon --version";
  Text literal = Text::of_literal(kLiteral);
  EXPECT_EQ(literal.narrow_units(),
            reinterpret_cast<const std::uint8_t*>(kLiteral));
  EXPECT_TRUE(literal.borrowed());
  EXPECT_EQ(units_of(literal), u"moon --version");
  EXPECT_EQ(literal.at(13), u'n');
  Text owned = text_of(u"abc");
  // The target owned units of its own before; after the move it borrows the literal, as the check
  // on owned further down confirms.
  owned = std::move(literal);
  EXPECT_EQ(literal.length(), 0U);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(literal.narrow_units(), nullptr);
  EXPECT_EQ(units_of(owned), u"moon --version");
  // What is made of a literal owns its own units.
  const Text slice = text_slice(owned, 5, 14);
  EXPECT_NE(slice.narrow_units(),
            reinterpret_cast<const std::uint8_t*>(kLiteral) + 5);
  EXPECT_EQ(units_of(slice), u"--version");
  EXPECT_FALSE(slice.borrowed());
  EXPECT_TRUE(owned.borrowed());
  EXPECT_FALSE(text_of(u"abc").borrowed());
  // An empty literal gives a null pointer, not the address of its terminator.
  const Text empty = Text::of_literal("");
  EXPECT_EQ(empty.length(), 0U);
  EXPECT_EQ(empty.narrow_units(), nullptr);
}

TEST(TextBuilder, FinishedWithoutUnitsGivesTheEmptyText) {
  // Room asked for up front, by either constructor, or none at all: the
  // text holds nothing.
  std::optional<TextBuilder> asked = TextBuilder::try_with_capacity(8);
  // The optional is dereferenced below, which is undefined when it is empty, so the test ends here
  // in that case.
  if (!asked.has_value()) {
    FAIL() << "room for 8 units could not be had";
  }
  TextBuilder builders[] = {TextBuilder(16), TextBuilder(), std::move(*asked)};
  for (TextBuilder& builder : builders) {
    const Text text = std::move(builder).finish();
    EXPECT_EQ(text.length(), 0U);
    EXPECT_EQ(text.narrow_units(), nullptr);
    EXPECT_EQ(text.wide_units(), nullptr);
    EXPECT_FALSE(text.borrowed());
  }
}

TEST(HeapArray, ResizeIsTotal) {
  HeapArray<char16_t> array;
  ASSERT_TRUE(resize_heap_array(array, 4));
  // Written to the last element of the small array, so that growing it shows whether the old
  // contents are carried over.
  array[3] = u'x';
  ASSERT_TRUE(resize_heap_array(array, 1000));
  EXPECT_EQ(array[3], u'x');
  // Zero elements leave the array empty rather than freed behind its back.
  ASSERT_TRUE(resize_heap_array(array, 0));
  EXPECT_FALSE(array);
  ASSERT_TRUE(resize_heap_array(array, 2));
  // A count whose size in bytes would wrap is refused, the array kept.
  array[1] = u'y';
  // With a 64-bit size_t this is 2 to the power 63 elements of two bytes each, whose product wraps
  // to zero. Unchecked, it would pass for a request to empty the array.
  EXPECT_FALSE(resize_heap_array(array, SIZE_MAX / 2 + 1));
  EXPECT_EQ(array[1], u'y');
}

TEST(TextSlice, CopiesTheRange) {
  const Text text = text_of(u"hello world");
  EXPECT_EQ(units_of(text_slice(text, 0, 5)), u"hello");
  EXPECT_EQ(units_of(text_slice(text, 6, 11)), u"world");
  // An empty range at the very end is valid and gives an empty text.
  EXPECT_EQ(units_of(text_slice(text, 11, 11)), u"");
}

}  // namespace
}  // namespace mvc
