#include "tests/no_debug_info.h"

#include "base/fatal.h"

namespace nodebug {

// The empty asm keeps each call from becoming a jump, so every function
// keeps a frame of its own.
[[gnu::noinline]] void call_through_one(void (*callback)()) {
  callback();
  asm volatile("" ::: "memory");
}

[[gnu::noinline]] void call_through_two(void (*callback)()) {
  call_through_one(callback);
  asm volatile("" ::: "memory");
}

void fail_internally() { mvc::fatal_internal_error(nullptr); }

}  // namespace nodebug
