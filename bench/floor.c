/* The least a C program can do for the same job: run the same command line,
   capture its output in a growing buffer, look up the two bounds and print
   one line. Linked with mimalloc like the real executable, it is the floor
   that the benchmark measures the real executable against; linked static-PIE
   with the C library's allocator, and with the release's own mimalloc
   object, the floors of the static release. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  size_t cap = 4096;
  size_t len = 0;
  char* buf = malloc(cap);
  char line[1024];
  FILE* stream = popen("moon --version 2>/dev/null", "r");
  if (buf == NULL) {
    return 1;
  }
  if (stream != NULL) {
    while (fgets(line, sizeof line, stream) != NULL) {
      size_t line_len = strlen(line);
      while (cap < len + line_len + 1) {
        char* grown;
        cap *= 2;
        grown = realloc(buf, cap);
        if (grown == NULL) {
          free(buf);
          return 1;
        }
        buf = grown;
      }
      memcpy(buf + len, line, line_len);
      len += line_len;
    }
    (void)pclose(stream);
  }
  buf[len] = 0;
  {
    const char* min = getenv("MOONBIT_CHECK_MIN");
    const char* max = getenv("MOONBIT_CHECK_MAX");
    printf("{\"moon_version\": \"%s\", \"min\": \"%s\", \"max\": \"%s\"}\n",
           buf, min != NULL ? min : "", max != NULL ? max : "");
  }
  free(buf);
  return 0;
}
