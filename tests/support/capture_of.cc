/*
 * Feeds chosen bytes to read_capture through a stdio stream, so that its handling of limits and
 * read errors can be tested without running a command. One stream lies over memory and the other
 * over a callback that ends in an error.
 */
#include "tests/support/capture_of.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mvc::testing_support {
namespace {

struct CloseStream {
  void operator()(FILE* stream) const noexcept {
    (void)std::fclose(stream);  // NOLINT(cppcoreguidelines-owning-memory)
  }
};

using Stream = std::unique_ptr<FILE, CloseStream>;

struct FailingSource {
  std::string bytes;
  std::size_t at = 0;
};

// With "abc" and room for 2, the calls give 2, then 1, then -1 with EIO, so the end of the bytes
// is never reported as a normal end.
ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto* source = static_cast<FailingSource*>(cookie);
  if (source->at == source->bytes.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t count = std::min(size, source->bytes.size() - source->at);
  source->bytes.copy(buffer, count, source->at);
  source->at += count;
  return static_cast<ssize_t>(count);
}

}  // namespace

std::optional<Capture> capture_of(std::string output, std::uint64_t limit) {
  const Stream stream(fmemopen(output.data(), output.size(), "r"));
  if (!stream) {
    throw std::runtime_error("fmemopen");
  }
  return read_capture(stream.get(), limit);
}

std::optional<Capture> capture_of_failing_after(std::string output) {
  // Declared before the stream, which holds a pointer to it, and so destroyed after the stream is
  // closed.
  FailingSource source{std::move(output)};
  const Stream stream(fopencookie(&source, "r",
                                  {.read = read_then_fail,
                                   .write = nullptr,
                                   .seek = nullptr,
                                   .close = nullptr}));
  if (!stream) {
    throw std::runtime_error("fopencookie");
  }
  return read_capture(stream.get());
}

}  // namespace mvc::testing_support
