// Preloaded into the check by the end-to-end tests: malloc and realloc fail
// for requests of exactly MVC_FAIL_ALLOCATION_SIZE bytes in the check's own
// process and pass every other request on to the process allocator, so that
// a test can make one chosen allocation run out of memory. In the fatal
// tests' trigger, anonymous mappings of exactly MVC_FAIL_MAPPING_SIZE bytes
// fail, as libbacktrace's first page does when memory is short.

#include <dlfcn.h>
#include <errno.h>
#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Only the check's own allocations fail: the shell that starts it and the
// one it starts for moon inherit the preload, and make small allocations of
// their own.
std::size_t failing_size() {
  static const std::size_t size = [] {
    const char* value = std::getenv("MVC_FAIL_ALLOCATION_SIZE");
    if (value == nullptr ||
        std::strcmp(program_invocation_short_name, "moon-version-check") != 0) {
      return 0UL;
    }
    return std::strtoul(value, nullptr, 10);
  }();
  return size;
}

std::size_t failing_mapping_size() {
  static const std::size_t size = [] {
    const char* value = std::getenv("MVC_FAIL_MAPPING_SIZE");
    if (value == nullptr ||
        std::strcmp(program_invocation_short_name, "fatal_trigger") != 0) {
      return 0UL;
    }
    return std::strtoul(value, nullptr, 10);
  }();
  return size;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  static auto* const real = next<void* (*)(std::size_t)>("malloc");
  if (size != 0 && size == failing_size()) {
    return nullptr;
  }
  return real(size);
}

void* realloc(void* ptr, std::size_t size) {
  static auto* const real = next<void* (*)(void*, std::size_t)>("realloc");
  if (size != 0 && size == failing_size()) {
    return nullptr;
  }
  return real(ptr, size);
}

void* mmap(void* addr, std::size_t len, int prot, int flags, int fd,
           off_t offset) {
  static auto* const real =
      next<void* (*)(void*, std::size_t, int, int, int, off_t)>("mmap");
  if ((flags & MAP_ANONYMOUS) != 0 && len != 0 &&
      len == failing_mapping_size()) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real(addr, len, prot, flags, fd, offset);
}

}  // extern "C"
