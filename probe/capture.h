#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/text.h"

namespace mvc {

// What a command printed: `len` bytes in a malloc'd buffer of `cap` bytes,
// with room for a terminating zero byte. The caller frees `buf`.
struct Capture {
  char* buf;
  std::uint64_t len;
  std::uint64_t cap;
};

// Reads `stream` to its end in pieces of at most 1023 bytes, each cut at its
// first zero byte, into a buffer that starts at 4096 bytes and doubles.
// Absent when memory runs out or the output would pass kCaptureLimitBytes;
// the stream is left open either way.
[[nodiscard]] std::optional<Capture> read_capture(FILE* stream);

// The captured bytes less trailing line ends, spaces and tabs, decoded;
// absent when nothing is left. Frees the buffer.
[[nodiscard]] std::optional<Text> captured_text(Capture capture);

}  // namespace mvc
