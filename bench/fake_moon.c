/* A `moon` that costs as little as a command can: statically linked, it
   writes one banner line, or the whole of the file named by
   BENCH_MOON_OUTPUT when that is set. */

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static int write_all(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t written = write(1, bytes, size);
    if (written <= 0) {
      return 1;
    }
    bytes += written;
    size -= (size_t)written;
  }
  return 0;
}

int main(void) {
  static const char banner[] = "moon 0.1.20241202 (b5c3a1e 2024-12-02)\n";
  static char chunk[65536];
  const char* path = getenv("BENCH_MOON_OUTPUT");
  int fd;
  ssize_t got;
  if (path == NULL) {
    return write_all(banner, sizeof banner - 1);
  }
  fd = open(path, O_RDONLY);
  if (fd < 0) {
    return 1;
  }
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    if (write_all(chunk, (size_t)got) != 0) {
      return 1;
    }
  }
  return got < 0;
}
