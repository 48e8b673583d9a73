/*
 * Captures println's output by pointing descriptor 1 at a temporary file, then restoring it.
 * Standard output is flushed before each switch, so buffered text lands on the right side.
 */
#include "tests/support/printed.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "probe/probe.h"
#include "tests/support/units.h"

namespace mvc::testing_support {

std::string printed(const std::u16string& units) {
  FILE* file = std::tmpfile();  // NOLINT(cppcoreguidelines-owning-memory)
  if (file == nullptr) {
    throw std::runtime_error("tmpfile");
  }
  (void)std::fflush(stdout);
  const int saved = dup(1);
  (void)dup2(fileno(file), 1);
  println(text_of(units));
  (void)std::fflush(stdout);
  (void)dup2(saved, 1);
  (void)close(saved);
  std::string bytes;
  (void)std::fseek(file, 0, SEEK_SET);
  char buffer[4096];
  // Appending by count keeps zero bytes in the result.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, n);
  }
  (void)std::fclose(file);  // NOLINT(cppcoreguidelines-owning-memory)
  return bytes;
}

}  // namespace mvc::testing_support
