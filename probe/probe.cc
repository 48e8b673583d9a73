#include "probe/probe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/fatal.h"
#include "probe/capture.h"
#include "probe/child.h"
#include "probe/utf8.h"

namespace mvc {

std::optional<Text> korrin_probe_ffi_popen(const Text& command_line) {
  restore_default_child_signal();
  FILE* stream = nullptr;
  {
    const Utf8String command = text_to_utf8(command_line);
    if (!command) {
      return std::nullopt;
    }
    stream = quiet_popen(command.get());
  }
  if (stream == nullptr) {
    return std::nullopt;
  }
  std::optional<Capture> capture = read_capture(stream);
  // Closing the stream first means a command still printing (one that passed
  // the capture limit) ends on a broken pipe instead of blocking the wait.
  const int status = pclose(stream);
  if (!capture || status != 0 || capture->length() == 0) {
    return std::nullopt;
  }
  return captured_text(std::move(*capture));
}

// A bound that is set but could not be read would pass for no bound, and
// the check for a pass: running out of memory here is fatal instead.
std::optional<Text> korrin_probe_ffi_getenv(const Text& name) {
  const char* value = nullptr;
  {
    const Utf8String converted = text_to_utf8(name);
    if (!converted) {
      fatal_out_of_memory();
    }
    value = std::getenv(converted.get());
  }
  if (value == nullptr || value[0] == 0) {
    return std::nullopt;
  }
  // A value is far shorter than the text limit, so only memory can fail.
  std::optional<Text> text = utf8_to_text(value);
  if (!text) {
    fatal_out_of_memory();
  }
  return text;
}

void println(const Text& text) {
  for_each_code_value(text, text.length(), [](std::uint32_t value) {
    unsigned char bytes[4];
    const std::uint32_t count = encode_utf8(value, bytes);
    for (std::uint32_t i = 0; i < count; ++i) {
      // A failed write leaves the stream's error flag set, which
      // close_stdout reads once the whole text is written.
      (void)std::putc(bytes[i], stdout);
    }
  });
  (void)std::putc('\n', stdout);
}

namespace {

bool report_lost(int error) {
  (void)std::fprintf(stderr,
                     "moon-version-check: cannot write the report: %s\n",
                     std::strerror(error));
  return false;
}

}  // namespace

bool close_stdout() {
  // The error number is that of the write that failed: the flush's own, or,
  // when the stream gave up on its buffer earlier, the last one before it.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return report_lost(errno);
  }
  // Some filesystems (NFS, FUSE) tell of a failed write only when the file
  // is closed.
  if (std::fclose(stdout) != 0) {  // NOLINT(cppcoreguidelines-owning-memory)
    return report_lost(errno);
  }
  return true;
}

}  // namespace mvc
