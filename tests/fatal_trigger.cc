// Reaches one fatal error through the text API, named by the first
// argument, after writing a line to standard output and registering an exit
// hook that must never run. Each line it writes names the source line of the
// call that fails, so that the test can find that frame in the listing.

#include <alloca.h>
#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "tests/no_debug_info.h"

namespace {

constexpr const char* kBeforeTheError = "written before the error\n";

void exit_hook() { (void)std::fputs("exit hook ran\n", stderr); }

void announce(int line) {
  (void)std::printf("reached fatal_trigger.cc:%d\n", line);
}

[[gnu::noinline]] void index_outside() {
  const mvc::Text text = mvc::Text::of_literal("abc");
  announce(__LINE__ + 1);
  (void)text.at(3);
}

[[gnu::noinline]] void negative_length() {
  announce(__LINE__ + 1);
  const mvc::TextBuilder builder(-1);
}

[[gnu::noinline]] void length_past_limit() {
  announce(__LINE__ + 1);
  const mvc::TextBuilder builder(268'435'456);
}

[[gnu::noinline]] void slice_backwards() {
  const mvc::Text text = mvc::Text::of_literal("abc");
  announce(__LINE__ + 1);
  (void)mvc::text_slice(text, 2, 1);
}

[[gnu::noinline]] void slice_past_end() {
  const mvc::Text text = mvc::Text::of_literal("abc");
  announce(__LINE__ + 1);
  (void)mvc::text_slice(text, 1, 4);
}

[[gnu::noinline]] void invalid_code_point() {
  mvc::TextBuilder builder;
  announce(__LINE__ + 1);
  builder.push_code_point(0x110000);
}

[[gnu::noinline]] void radix_outside(std::uint32_t radix) {
  mvc::TextBuilder builder;
  announce(__LINE__ + 1);
  builder.push_unsigned(10, radix);
}

// Deep enough that the listing must stop at its limit.
[[gnu::noinline]] void recurse(int depth) {
  if (depth == 0) {
    index_outside();
  } else {
    recurse(depth - 1);
  }
  // Keeps the recursion from becoming a loop.
  asm volatile("" ::: "memory");
}

// A function whose name, with this type sixteen times among its template
// arguments, is longer than the listing's buffer for a name. The nesting
// stays shallow, within what the demangler takes.
struct ANameLongEnoughThatSixteenOfThemOutgrowTheBufferOfTheListing {};
using Long = ANameLongEnoughThatSixteenOfThemOutgrowTheBufferOfTheListing;

template <typename... Types>
[[gnu::noinline]] void long_named(Types... /*unused*/) {
  const mvc::Text text = mvc::Text::of_literal("abc");
  announce(__LINE__ + 1);
  (void)text.at(3);
}

[[gnu::noinline]] void behind_one_unknown_frame() {
  nodebug::call_through_one(index_outside);
  asm volatile("" ::: "memory");
}

[[gnu::noinline]] void behind_two_unknown_frames_that_fail() {
  nodebug::call_through_one(nodebug::fail_internally);
  asm volatile("" ::: "memory");
}

[[gnu::noinline]] void behind_two_unknown_frames() {
  nodebug::call_through_two(index_outside);
  asm volatile("" ::: "memory");
}

// Leaves `room` bytes of a thread's stack, counted down from a local of
// this frame to the lowest byte the thread may use, for the error and its
// listing.
constexpr std::size_t kThreadStack = std::size_t{256} * 1024;

void* fail_with_room(void* room) {
  const mvc::Text text = mvc::Text::of_literal("abc");
  pthread_attr_t attributes;
  void* lowest = nullptr;
  std::size_t size = 0;
  (void)pthread_getattr_np(pthread_self(), &attributes);
  (void)pthread_attr_getstack(&attributes, &lowest, &size);
  (void)pthread_attr_destroy(&attributes);
  const auto left = reinterpret_cast<std::uintptr_t>(&text) -
                    reinterpret_cast<std::uintptr_t>(lowest);
  auto* filler = static_cast<volatile char*>(
      alloca(left - *static_cast<std::size_t*>(room)));
  filler[0] = 0;
  (void)text.at(3);
  return nullptr;
}

// A standard output whose every write raises the signal `cookie` points at,
// so that the signal comes once the fatal path has begun, as it flushes.
ssize_t raise_on_write(void* cookie, const char* /*data*/,
                       std::size_t /*size*/) {
  (void)std::raise(*static_cast<int*>(cookie));
  return -1;
}

[[gnu::noinline]] void fail_raising_on_flush(int signal) {
  cookie_io_functions_t functions{};
  functions.write = raise_on_write;
  stdout = fopencookie(&signal, "w", functions);
  (void)std::fputs(kBeforeTheError, stdout);
  index_outside();
}

[[gnu::noinline]] void fail_on_a_short_stack(std::size_t room) {
  pthread_attr_t attributes;
  pthread_t thread;
  (void)pthread_attr_init(&attributes);
  (void)pthread_attr_setstacksize(&attributes, kThreadStack);
  if (pthread_create(&thread, &attributes, fail_with_room, &room) == 0) {
    (void)pthread_join(thread, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "raise-on-flush") == 0) {
    fail_raising_on_flush(std::stoi(argv[2]));
    return 3;
  }
  if (argc == 3 && std::strcmp(argv[1], "short-stack") == 0) {
    (void)std::fputs(kBeforeTheError, stdout);
    fail_on_a_short_stack(std::stoul(argv[2]));
    return 3;
  }
  if (argc != 2) {
    return 2;
  }
  (void)std::atexit(exit_hook);
  // Buffered, not yet written: the error must flush it out first.
  (void)std::fputs(kBeforeTheError, stdout);
  const char* kind = argv[1];
  if (std::strcmp(kind, "index") == 0) {
    index_outside();
  } else if (std::strcmp(kind, "negative-length") == 0) {
    negative_length();
  } else if (std::strcmp(kind, "length-past-limit") == 0) {
    length_past_limit();
  } else if (std::strcmp(kind, "slice") == 0) {
    slice_backwards();
  } else if (std::strcmp(kind, "slice-past-end") == 0) {
    slice_past_end();
  } else if (std::strcmp(kind, "code-point") == 0) {
    invalid_code_point();
  } else if (std::strcmp(kind, "radix") == 0) {
    radix_outside(37);
  } else if (std::strcmp(kind, "radix-zero") == 0) {
    // Unchecked, these divide by zero and never end.
    radix_outside(0);
  } else if (std::strcmp(kind, "radix-one") == 0) {
    radix_outside(1);
  } else if (std::strcmp(kind, "deep") == 0) {
    recurse(40);
  } else if (std::strcmp(kind, "long-name") == 0) {
    long_named(Long{}, Long{}, Long{}, Long{}, Long{}, Long{}, Long{}, Long{},
               Long{}, Long{}, Long{}, Long{}, Long{}, Long{}, Long{}, Long{});
  } else if (std::strcmp(kind, "one-unknown-frame") == 0) {
    behind_one_unknown_frame();
  } else if (std::strcmp(kind, "two-unknown-frames-first") == 0) {
    behind_two_unknown_frames_that_fail();
  } else if (std::strcmp(kind, "two-unknown-frames") == 0) {
    behind_two_unknown_frames();
  }
  return 3;
}
