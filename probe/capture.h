#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/heap.h"
#include "base/text.h"

namespace mvc {

// The most output a probed command may print, counted in bytes read from the
// stream, zero bytes and whatever a zero byte hides included. Anything longer
// is treated as a failed probe: it keeps memory and time bounded, keeps
// every text and report inside the text limit (version_check.cc checks it
// as it compiles), and ends a command that prints without end.
inline constexpr std::size_t kCaptureLimitBytes = 16 * 1024 * 1024;

// What a command printed, in a buffer that starts at 4096 bytes and doubles,
// one realloc a doubling, so that there is always room for a terminating
// zero byte. It owns the buffer and frees it on every path.
class Capture {
 public:
  // Absent when the first buffer cannot be had.
  [[nodiscard]] static std::optional<Capture> start();

  Capture(Capture&& other) noexcept
      : buf_(std::move(other.buf_)),
        len_(std::exchange(other.len_, 0)),
        cap_(std::exchange(other.cap_, 0)) {}
  Capture& operator=(Capture&&) = delete;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() = default;

  // Appends `size` bytes, doubling the buffer as often as it takes; false,
  // with the bytes captured so far kept, when it cannot grow.
  [[nodiscard]] bool append(const char* bytes, std::uint64_t size);

  // Shortens the capture to its first `len` bytes and writes the zero byte
  // after them.
  void truncate(std::uint64_t len);

  [[nodiscard]] const char* bytes() const { return buf_.get(); }
  [[nodiscard]] std::uint64_t length() const { return len_; }
  [[nodiscard]] std::uint64_t capacity() const { return cap_; }

 private:
  Capture(HeapArray<char> buf, std::uint64_t cap) noexcept
      : buf_(std::move(buf)), cap_(cap) {}

  HeapArray<char> buf_;
  std::uint64_t len_ = 0;
  std::uint64_t cap_ = 0;
};

// Reads `stream` to its end in pieces of at most 1023 bytes, each cut at its
// first zero byte. Absent when memory runs out, a read fails, or more than
// `limit` bytes are read; the stream is left open either way.
[[nodiscard]] std::optional<Capture> read_capture(
    FILE* stream, std::uint64_t limit = kCaptureLimitBytes);

// The captured bytes less trailing line ends, spaces and tabs, decoded;
// absent when nothing is left. The capture is used up.
[[nodiscard]] std::optional<Text> captured_text(Capture&& capture);

}  // namespace mvc
