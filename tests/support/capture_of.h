#pragma once

#include <optional>
#include <string>

#include "probe/capture.h"

namespace mvc::testing_support {

// Reads `output` with the program's own capture reader, from a stream over
// memory, as a command's output would be read, and with the limit given.
std::optional<Capture> capture_of(std::string output,
                                  std::uint64_t limit = kCaptureLimitBytes);

// The same, from a stream whose read fails (EIO) once `output` is used up,
// as a pipe can fail part way.
std::optional<Capture> capture_of_failing_after(std::string output);

}  // namespace mvc::testing_support
