#include "probe/capture.h"

#include <cstdlib>
#include <cstring>

#include "probe/probe.h"
#include "probe/utf8.h"

namespace mvc {
namespace {

constexpr std::uint64_t kInitialCaptureCapacity = 4096;
constexpr int kLineSize = 1024;

bool is_trailing_blank(char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ' || byte == '\t';
}

}  // namespace

std::optional<Capture> read_capture(FILE* stream) {
  std::uint64_t cap = kInitialCaptureCapacity;
  auto* buf = static_cast<char*>(std::malloc(cap));
  if (buf == nullptr) {
    return std::nullopt;
  }
  std::uint64_t len = 0;
  char line[kLineSize];
  while (std::fgets(line, kLineSize, stream) != nullptr) {
    const std::uint64_t line_len = std::strlen(line);
    if (len + line_len > kCaptureLimitBytes) {
      std::free(buf);
      return std::nullopt;
    }
    while (cap < len + line_len + 1) {
      cap *= 2;
      void* grown = std::realloc(buf, cap);
      if (grown == nullptr) {
        std::free(buf);
        return std::nullopt;
      }
      buf = static_cast<char*>(grown);
    }
    // The terminating zero byte is written once reading is over.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buf + len, line, line_len);
    len += line_len;
  }
  return Capture{buf, len, cap};
}

std::optional<Text> captured_text(Capture capture) {
  char* const buf = capture.buf;
  std::uint64_t len = capture.len;
  buf[len] = 0;
  while (len > 0 && is_trailing_blank(buf[len - 1])) {
    --len;
    buf[len] = 0;
  }
  if (len == 0) {
    std::free(buf);
    return std::nullopt;
  }
  std::optional<Text> text = utf8_to_text(buf);
  std::free(buf);
  return text;
}

}  // namespace mvc
