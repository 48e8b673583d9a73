#include "tests/support/capture_of.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace mvc::testing_support {
namespace {

struct CloseStream {
  void operator()(FILE* stream) const noexcept {
    (void)std::fclose(stream);  // NOLINT(cppcoreguidelines-owning-memory)
  }
};

}  // namespace

std::optional<Capture> capture_of(std::string output) {
  const std::unique_ptr<FILE, CloseStream> stream(
      fmemopen(output.data(), output.size(), "r"));
  if (!stream) {
    throw std::runtime_error("fmemopen");
  }
  return read_capture(stream.get());
}

}  // namespace mvc::testing_support
