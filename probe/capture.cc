#include "probe/capture.h"

#include <cstring>
#include <utility>

#include "probe/utf8.h"

namespace mvc {
namespace {

constexpr std::uint64_t kInitialCaptureCapacity = 4096;
constexpr int kLineSize = 1024;

bool is_trailing_blank(char byte) {
  return byte == '\n' || byte == '\r' || byte == ' ' || byte == '\t';
}

}  // namespace

std::optional<Capture> Capture::start() {
  HeapArray<char> buf;
  if (!resize_heap_array(buf, kInitialCaptureCapacity)) {
    return std::nullopt;
  }
  return Capture(std::move(buf), kInitialCaptureCapacity);
}

bool Capture::append(const char* bytes, std::uint64_t size) {
  while (cap_ < len_ + size + 1) {
    if (!resize_heap_array(buf_, cap_ * 2)) {
      return false;
    }
    cap_ *= 2;
  }
  std::memcpy(buf_.get() + len_, bytes, size);
  len_ += size;
  return true;
}

void Capture::truncate(std::uint64_t len) {
  len_ = len;
  buf_[len] = 0;
}

std::optional<Capture> read_capture(FILE* stream) {
  std::optional<Capture> capture = Capture::start();
  if (!capture) {
    return std::nullopt;
  }
  char line[kLineSize];
  while (std::fgets(line, kLineSize, stream) != nullptr) {
    const std::uint64_t line_len = std::strlen(line);
    if (capture->length() + line_len > kCaptureLimitBytes ||
        !capture->append(line, line_len)) {
      return std::nullopt;
    }
  }
  return capture;
}

std::optional<Text> captured_text(Capture&& capture) {
  Capture owned = std::move(capture);
  std::uint64_t len = owned.length();
  while (len > 0 && is_trailing_blank(owned.bytes()[len - 1])) {
    --len;
  }
  if (len == 0) {
    return std::nullopt;
  }
  owned.truncate(len);
  return utf8_to_text(owned.bytes());
}

}  // namespace mvc
