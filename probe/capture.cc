#include "probe/capture.h"

#include <cstring>
#include <utility>

#include "base/unicode.h"
#include "probe/utf8.h"

namespace mvc {
namespace {

constexpr std::uint64_t kInitialCaptureCapacity = 4096;
constexpr int kLineSize = 1024;

// How many bytes the last fgets took from the stream into `line`, which was
// filled with line feeds before the call. A zero byte in the output hides
// the end of its piece from strlen, and every byte read counts against the
// limit. fgets stops at the first line feed it reads and writes a zero byte
// after the last one it took, so the first line feed in `line` is either the
// piece's own last byte, with that zero byte after it, or the first of the
// untouched ones, with that zero byte before it.
std::uint64_t piece_size(const char (&line)[kLineSize]) {
  const void* found = std::memchr(line, '\n', kLineSize);
  if (found == nullptr) {
    return kLineSize - 1;
  }
  const auto at = static_cast<std::uint64_t>(static_cast<const char*>(found) -
                                             static_cast<const char*>(line));
  if (at + 1 < kLineSize && line[at + 1] == 0) {
    return at + 1;
  }
  return at - 1;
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
    // A capture moved from has no buffer; it starts again as a new one does.
    const std::uint64_t grown = cap_ == 0 ? kInitialCaptureCapacity : cap_ * 2;
    if (!resize_heap_array(buf_, grown)) {
      return false;
    }
    cap_ = grown;
  }
  std::memcpy(buf_.get() + len_, bytes, size);
  len_ += size;
  return true;
}

void Capture::truncate(std::uint64_t len) {
  len_ = len;
  buf_[len] = 0;
}

std::optional<Capture> read_capture(FILE* stream, std::uint64_t limit) {
  std::optional<Capture> capture = Capture::start();
  if (!capture) {
    return std::nullopt;
  }
  char line[kLineSize];
  std::memset(line, '\n', sizeof line);
  std::uint64_t read = 0;
  for (;;) {
    if (std::fgets(line, kLineSize, stream) == nullptr) {
      break;
    }
    const std::uint64_t piece = piece_size(line);
    read += piece;
    if (read > limit || !capture->append(line, std::strlen(line))) {
      return std::nullopt;
    }
    // fgets wrote the piece and the zero byte after it, and nothing else:
    // only those bytes need to be line feeds again.
    std::memset(line, '\n', piece + 1);
  }
  // Output cut short by a failed read is not the command's answer.
  if (std::ferror(stream) != 0) {
    return std::nullopt;
  }
  return capture;
}

std::optional<Text> captured_text(Capture&& capture) {
  Capture owned = std::move(capture);
  std::uint64_t len = owned.length();
  while (len > 0 &&
         is_blank(static_cast<unsigned char>(owned.bytes()[len - 1]))) {
    --len;
  }
  if (len == 0) {
    return std::nullopt;
  }
  owned.truncate(len);
  return utf8_to_text(owned.bytes(), len);
}

}  // namespace mvc
