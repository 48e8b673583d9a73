#include "probe/probe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/byte_words.h"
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

namespace {

// One putc for each of the units at `units` that `Index` names, written out
// in a row.
template <std::size_t... Index>
void put_each(const std::uint8_t* units, FILE* out,
              std::index_sequence<Index...> /*indices*/) {
  ((void)std::putc(units[Index], out), ...);
}

}  // namespace

// One putc a byte is the floor, which the stream's buffering makes cheap but
// not free. Eight ASCII units in a row are written after one test of their
// word, which spares the test of each unit (make bench's rows write_line and
// write_line_wide). The compiler cannot do it alone: each putc is a call
// whose effects it must keep in order, so the test of each unit stays.
// Covered by FastPaths.EncodingAndWritingGiveThePlainBytes and
// FastPaths.OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun.
void println(const Text& text) {
  FILE* const out = stdout;
  // A failed write leaves the stream's error flag set, which close_stdout
  // reads once the whole text is written.
  const std::uint32_t size = text.length();
  if (const std::uint8_t* narrow = text.narrow_units()) {
    for (std::uint32_t i = 0; i < size;) {
      // Eight ASCII units in a row are written without a test apiece.
      while (size - i >= 8 &&
             byte_words::at_least_0x80(byte_words::load(narrow + i)) == 0) {
        put_each(narrow + i, out, std::make_index_sequence<8>());
        i += 8;
      }
      if (i == size) {
        break;
      }
      const std::uint8_t unit = narrow[i];
      if (unit < 0x80) {
        (void)std::putc(unit, out);
      } else {
        (void)std::putc(0xC0 | (unit >> 6), out);
        (void)std::putc(0x80 | (unit & 0x3F), out);
      }
      ++i;
    }
  } else {
    for_each_code_value(text.wide_units(), size, [out](std::uint32_t value) {
      unsigned char bytes[4];
      const std::uint32_t count = encode_utf8(value, bytes);
      for (std::uint32_t i = 0; i < count; ++i) {
        (void)std::putc(bytes[i], out);
      }
    });
  }
  (void)std::putc('\n', out);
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
