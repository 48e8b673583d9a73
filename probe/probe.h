#pragma once

#include <optional>

#include "base/text.h"

namespace mvc {

// Runs `command_line` through the shell and gives its standard output less
// trailing line ends, spaces and tabs. Absent when the command cannot be
// started, its status is not exactly 0, it prints more than
// kCaptureLimitBytes (probe/capture.h), nothing is left, or memory runs out.
[[nodiscard]] std::optional<Text> korrin_probe_ffi_popen(
    const Text& command_line);

// The value of the environment variable `name`; absent when it is unset or
// empty. The value is given unchanged.
[[nodiscard]] std::optional<Text> korrin_probe_ffi_getenv(const Text& name);

// Writes `text` as UTF-8 and one line feed to standard output, through the
// stream's own buffer; zero units are written as zero bytes.
void println(const Text& text);

// Flushes and closes standard output and tells whether everything written
// to it has reached its file. When it has not, writes one line saying why to
// standard error: a script must not take a lost report for a good one.
// Nothing may be written to standard output after it.
[[nodiscard]] bool close_stdout();

}  // namespace mvc
