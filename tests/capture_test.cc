#include "probe/capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/capture_of.h"
#include "tests/support/units.h"

namespace mvc {

using testing_support::units_of;
namespace {

using testing_support::capture_of;

struct Captured {
  std::string bytes;
  std::uint64_t cap;
};

Captured captured(const std::string& output) {
  const std::optional<Capture> capture = capture_of(output);
  if (!capture) {
    ADD_FAILURE() << "nothing captured";
    return {};
  }
  return {std::string(capture->bytes(), capture->length()),
          capture->capacity()};
}

TEST(ReadCapture, BufferStartsAt4096AndDoublesWhenAPieceDoesNotFit) {
  const struct {
    std::size_t output_size;
    std::uint64_t cap;
  } cases[] = {
      {0, 4096},    {4095, 4096},  {4096, 8192},     {5001, 8192},
      {8191, 8192}, {8192, 16384}, {100000, 131072},
  };
  for (const auto& c : cases) {
    // Lines of 99 letters and a line feed, cut to the size wanted.
    std::string output;
    while (output.size() < c.output_size) {
      output += output.size() % 100 == 99 ? '\n' : 'x';
    }
    const Captured result = captured(output);
    EXPECT_EQ(result.bytes, output) << c.output_size;
    EXPECT_EQ(result.cap, c.cap) << c.output_size;
  }
}

TEST(ReadCapture, OneLongLineIsReadIn1023BytePieces) {
  // 5000 letters and a line feed: pieces of 1023 x4 and 909; the fifth
  // piece no longer fits 4096 bytes with its terminator.
  const Captured result = captured(std::string(5000, 'x') + "\n");
  EXPECT_EQ(result.bytes, std::string(5000, 'x') + "\n");
  EXPECT_EQ(result.cap, 8192U);
}

TEST(ReadCapture, LastPieceWithoutALineFeedIsKeptWhole) {
  // fgets leaves the last two bytes of its buffer alone for a piece of
  // 1022 bytes, and all but two for a piece of one byte.
  for (const std::size_t size : {1UL, 1022UL, 1023UL + 1022UL}) {
    const std::string output(size, '7');
    EXPECT_EQ(captured(output).bytes, output) << size;
  }
}

// What the reader keeps of `output`: each piece (up to a line feed, 1023
// bytes, or the end) cut at its first zero byte.
std::string kept_by_pieces(const std::string& output) {
  std::string kept;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = at;
    while (end < output.size() && end - at < 1023) {
      ++end;
      if (output[end - 1] == '\n') {
        break;
      }
    }
    const std::string piece = output.substr(at, end - at);
    kept += piece.substr(0, piece.find('\0'));
    at = end;
  }
  return kept;
}

TEST(ReadCapture, ZeroBytesCutTheirPieceAtEveryBoundary) {
  for (std::size_t offset = 1018; offset <= 1028; ++offset) {
    for (const std::size_t second : {offset + 1, offset + 1023, 2046UL}) {
      std::string output(3000, 'a');
      output[offset] = '\0';
      output[second] = '\0';
      output[2500] = '\n';
      const Captured result = captured(output);
      EXPECT_EQ(result.bytes, kept_by_pieces(output))
          << "zero bytes at " << offset << " and " << second;
    }
  }
}

// Whether the reader keeps `output` rather than giving up on it.
bool kept(const std::string& output) { return capture_of(output).has_value(); }

// The limit is 16 MiB of output read, whatever the bytes are.
constexpr std::size_t kLimit = 16'777'216;

TEST(ReadCapture, StopsOnceMoreThan16MiBIsRead) {
  EXPECT_TRUE(kept(std::string(kLimit, 'x')));
  EXPECT_FALSE(kept(std::string(kLimit + 1, 'x')));
  // Zero bytes, and what they cut from their piece, are read all the same:
  // output of nothing but zero bytes must end too.
  EXPECT_TRUE(kept(std::string(kLimit, '\0')));
  EXPECT_FALSE(kept(std::string(kLimit + 1, '\0')));
  std::string cut(kLimit + 1, 'x');
  cut[10] = '\0';
  EXPECT_FALSE(kept(cut));
  std::string lines(kLimit + 1, '\n');
  lines[0] = '\0';
  EXPECT_FALSE(kept(lines));
}

// The words of the document at `path`: roff's requests and escapes,
// Markdown's backticks and line breaks are no part of a phrase.
std::string words_of(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  std::string words =
      std::regex_replace(text.str(), std::regex("\n\\.[A-Z]+ "), " ");
  words = std::regex_replace(words, std::regex("\\\\-"), "-");
  words = std::regex_replace(words, std::regex("[`\"]"), "");
  return std::regex_replace(words, std::regex("[ \n]+"), " ");
}

// The README and the manual page give the limit that the code has, in MiB
// and in bytes, the README's in groups of three digits.
TEST(CaptureLimit, TheReadmeAndTheManualPageStateIt) {
  constexpr std::size_t kMiB = std::size_t{1024} * 1024;
  ASSERT_EQ(kCaptureLimitBytes % kMiB, 0U) << "stated in whole MiB";
  const std::string mib = std::to_string(kCaptureLimitBytes / kMiB) + " MiB";
  const std::string bytes = std::to_string(kCaptureLimitBytes);
  // Built forwards: GCC 12 at -O3 takes an insert into the string for an
  // overlapping copy and warns.
  std::string grouped;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && (bytes.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += bytes[i];
  }
  const struct {
    const char* path;
    std::string bytes;
  } documents[] = {{MVC_README, grouped}, {MVC_MANUAL, bytes}};
  for (const auto& document : documents) {
    const std::string words = words_of(document.path);
    ASSERT_FALSE(words.empty()) << document.path;
    for (const std::string& phrase :
         {"more than " + mib + " (" + document.bytes + " bytes read",
          "past " + mib}) {
      EXPECT_NE(words.find(phrase), std::string::npos)
          << document.path << " does not say \"" << phrase << "\"";
    }
  }
}

TEST(ReadCapture, CountsEveryPieceShapeExactly) {
  // Pieces that end in a line feed, at 1023 bytes and at the end of the
  // output, with zero bytes first, last and next to the line feed: exactly
  // the limit is kept and one byte more is not. The count is the same at
  // any limit; a smaller one than the program's keeps the test quick.
  constexpr std::uint64_t limit = 1 << 18;
  const std::string shapes[] = {
      std::string("\0\n", 2),  std::string("ab\0\n", 4),
      std::string("\0", 1),    std::string(1022, 'a') + '\n',
      std::string(1023, '\0'), std::string(1021, 'a') + std::string("\0\n", 2),
      std::string("\n"),
  };
  for (const std::string& shape : shapes) {
    std::string output;
    while (output.size() + shape.size() <= limit) {
      output += shape;
    }
    output.append(limit - output.size(), 'y');
    EXPECT_TRUE(capture_of(output, limit)) << shape.size();
    EXPECT_FALSE(capture_of(output + 'z', limit)) << shape.size();
  }
}

TEST(ReadCapture, CountsAPieceAfterALongerOneExactly) {
  // Whatever a piece leaves in the line buffer must not be counted with
  // the next one, shorter, or cut short by a zero byte, or last without a
  // line feed.
  const std::string firsts[] = {
      "abcd\n", std::string("ab\0d\n", 5), std::string(1022, 'a') + '\n',
      std::string(1023, 'a'), std::string(1023, '\0')};
  const std::string seconds[] = {"abc",  "a",  std::string("\0", 1),
                                 "ab\n", "\n", std::string("a\0c", 3)};
  for (const std::string& first : firsts) {
    for (const std::string& second : seconds) {
      const std::string output = first + second;
      SCOPED_TRACE(testing::PrintToString(output));
      EXPECT_TRUE(capture_of(output, output.size()));
      EXPECT_FALSE(capture_of(output, output.size() - 1));
    }
  }
}

TEST(ReadCapture, ReadErrorGivesNothing) {
  EXPECT_TRUE(capture_of("moon 1.2.3\n"));
  EXPECT_FALSE(testing_support::capture_of_failing_after("moon 1.2.3\n"));
  EXPECT_FALSE(testing_support::capture_of_failing_after("moon 1."));
  EXPECT_FALSE(testing_support::capture_of_failing_after(""));
}

TEST(Capture, MovedFromStartsAgainWhenAppendedTo) {
  std::optional<Capture> started = Capture::start();
  if (!started) {
    FAIL() << "no first buffer";
  }
  Capture& first = *started;
  ASSERT_TRUE(first.append("moon 1.2.3", 10));
  Capture second(std::move(first));
  EXPECT_EQ(std::string(second.bytes(), second.length()), "moon 1.2.3");
  // NOLINTBEGIN(bugprone-use-after-move): what a move leaves is the point
  ASSERT_EQ(first.length(), 0U);
  ASSERT_EQ(first.capacity(), 0U);
  ASSERT_TRUE(first.append("1.2.3", 5));
  EXPECT_EQ(std::string(first.bytes(), first.length()), "1.2.3");
  EXPECT_EQ(first.capacity(), 4096U);
  // NOLINTEND(bugprone-use-after-move)
}

TEST(Capture, TruncateShortensTheBytesAndTheLength) {
  std::optional<Capture> capture = capture_of("moon 1.2.3 \r\n");
  if (!capture) {
    FAIL() << "nothing captured";
  }
  capture->truncate(10);
  EXPECT_EQ(capture->length(), 10U);
  EXPECT_STREQ(capture->bytes(), "moon 1.2.3");
}

std::optional<std::u16string> text_of_capture(const std::string& output) {
  std::optional<Capture> capture = capture_of(output);
  if (!capture) {
    return std::nullopt;
  }
  return units_of(captured_text(std::move(*capture)));
}

TEST(CapturedText, StripsTrailingBlanksOnlyAndDecodes) {
  EXPECT_EQ(text_of_capture("  1.2.3 \r\n"), std::u16string(u"  1.2.3"));
  EXPECT_EQ(text_of_capture("1.2.3\n\n\t \r"), std::u16string(u"1.2.3"));
  // Only line feed, carriage return, space and tab are blanks here.
  EXPECT_EQ(text_of_capture("\v1.2.3\f"), std::u16string(u"\v1.2.3\f"));
  EXPECT_EQ(text_of_capture("1.2.3\v"), std::u16string(u"1.2.3\v"));
  EXPECT_EQ(text_of_capture("1.2.3\n\v\n"), std::u16string(u"1.2.3\n\v"));
  EXPECT_EQ(text_of_capture("1.2.3\xC2\xA0"), std::u16string(u"1.2.3\u00A0"));
  EXPECT_EQ(text_of_capture("\xC3\xA9\n"), std::u16string(u"\u00E9"));
  EXPECT_EQ(text_of_capture("\r\n  \t"), std::nullopt);
  EXPECT_EQ(text_of_capture(""), std::nullopt);
}

}  // namespace
}  // namespace mvc
