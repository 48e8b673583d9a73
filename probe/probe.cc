#include "probe/probe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe/utf8.h"

namespace mvc {
namespace {

constexpr std::uint64_t kInitialCaptureCapacity = 4096;
constexpr int kLineSize = 1024;

bool is_trailing_blank(char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ' || byte == '\t';
}

// Captured output: `len` bytes in a malloc'd buffer with room for one more.
struct Capture {
  char* buf;
  std::uint64_t len;
};

// Reads `stream` to its end in pieces of at most 1023 bytes, each cut at its
// first zero byte. Absent when memory runs out or the output would pass
// kCaptureLimitBytes; the stream is left open either way.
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
  return Capture{buf, len};
}

}  // namespace

std::optional<Text> korrin_probe_ffi_popen(const Text& command_line) {
  FILE* stream = nullptr;
  {
    const Utf8String command = text_to_utf8(command_line);
    if (!command) {
      return std::nullopt;
    }
    // Running the command line through the shell is this function's job;
    // the program only ever hands it a constant.
    stream = popen(command.get(), "r");  // NOLINT(cert-env33-c)
  }
  if (stream == nullptr) {
    return std::nullopt;
  }
  const std::optional<Capture> capture = read_capture(stream);
  // Closing the stream first means a command still printing (one that passed
  // the capture limit) ends on a broken pipe instead of blocking the wait.
  const int status = pclose(stream);
  if (!capture) {
    return std::nullopt;
  }
  char* const buf = capture->buf;
  std::uint64_t len = capture->len;
  if (status != 0 || len == 0) {
    std::free(buf);
    return std::nullopt;
  }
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

std::optional<Text> korrin_probe_ffi_getenv(const Text& name) {
  const char* value = nullptr;
  {
    const Utf8String converted = text_to_utf8(name);
    if (!converted) {
      return std::nullopt;
    }
    value = std::getenv(converted.get());
  }
  if (value == nullptr || value[0] == 0) {
    return std::nullopt;
  }
  return utf8_to_text(value);
}

void println(const Text& text) {
  unsigned char bytes[4];
  std::uint32_t index = 0;
  while (index < text.length()) {
    const CodeValue step = code_value_at(text, index);
    const std::uint32_t count = encode_utf8(step.value, bytes);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Write errors are not detected: the exit status speaks of the
      // version, not of the output stream.
      (void)std::putc(bytes[i], stdout);
    }
    index += step.units;
  }
  (void)std::putc('\n', stdout);
}

}  // namespace mvc
