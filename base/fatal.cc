#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace mvc {

void fatal_internal_error(const char* message) {
  if (message != nullptr) {
    (void)std::fputs(message, stdout);
    (void)std::putc('\n', stdout);
  }
  // Whatever the report had buffered so far goes out before the error, so
  // that standard output and standard error tell the story in order.
  (void)std::fflush(stdout);
  (void)std::fwrite("PanicError\n", 1, 11, stderr);
  std::abort();
}

}  // namespace mvc
