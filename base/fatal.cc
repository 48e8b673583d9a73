#include "base/fatal.h"

#include <signal.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libiberty declares basename() its own way unless told that <string.h>
// already has.
#define HAVE_DECL_BASENAME 1
#include <backtrace.h>
#include <libiberty/demangle.h>

// Everything here runs once, on the way down, with the rest of the program
// in an unknown state: nothing allocates that need not, and the only state is
// what lives on this stack and in two buffers kept off it.

namespace mvc {
namespace {

constexpr int kMaxFrameLines = 15;
constexpr std::size_t kMaxNameLength = 1024;

struct Listing {
  backtrace_state* state;
  int frames_to_skip = 0;
  int lines = 0;
  bool listed_resolved_frame = false;
  bool previous_unresolved = false;
  bool failed = false;
  bool done = false;
  bool frame_listed = false;
  const char* last_error = nullptr;
  int last_errnum = 0;
};

// An error for want of memory may hold for one frame and not the next, and
// the frames it leaves unresolved are still worth their line; any other
// error means nothing more can be read. The same error twice in a row is
// written once.
void report_backtrace_error(void* data, const char* message, int errnum) {
  auto* listing = static_cast<Listing*>(data);
  if (listing->last_error == message && listing->last_errnum == errnum) {
    return;
  }
  (void)std::fprintf(stderr, "libbacktrace error: %s (%d)\n", message, errnum);
  listing->last_error = message;
  listing->last_errnum = errnum;
  listing->failed = listing->failed || errnum != ENOMEM;
}

// A NUL-terminated copy of what the demangler writes, cut short if need be.
struct NameBuffer {
  char text[kMaxNameLength];
  std::size_t length;
};

void append_name_piece(const char* piece, std::size_t size, void* opaque) {
  auto* name = static_cast<NameBuffer*>(opaque);
  for (std::size_t i = 0; i < size && name->length + 1 < kMaxNameLength; ++i) {
    name->text[name->length] = piece[i];
    ++name->length;
  }
  name->text[name->length] = 0;
}

// Writes one frame line, or "    ..." and stops once the list is long
// enough, or stops at a second unknown frame in a row after a known one.
int list_frame(void* data, std::uintptr_t /*pc*/, const char* filename,
               int lineno, const char* function) {
  auto* listing = static_cast<Listing*>(data);
  const bool resolved = filename != nullptr || function != nullptr;
  if (!resolved && listing->listed_resolved_frame &&
      listing->previous_unresolved) {
    listing->done = true;
    return 1;
  }
  if (listing->lines == kMaxFrameLines) {
    (void)std::fputs("    ...\n", stderr);
    listing->done = true;
    return 1;
  }
  NameBuffer name{{0}, 0};
  if (function != nullptr &&
      cplus_demangle_v3_callback(function, DMGL_PARAMS | DMGL_ANSI,
                                 append_name_piece, &name) == 0) {
    append_name_piece(function, std::strlen(function), &name);
  }
  // The build names the project's files from "." (see CMakeLists.txt);
  // they are listed as they stand in the source tree.
  if (filename != nullptr && std::strncmp(filename, "./", 2) == 0) {
    filename += 2;
  }
  (void)std::fprintf(stderr, "    at %s (%s:%d)\n",
                     function != nullptr ? name.text : "???",
                     filename != nullptr ? filename : "???", lineno);
  ++listing->lines;
  listing->frame_listed = true;
  listing->listed_resolved_frame = listing->listed_resolved_frame || resolved;
  listing->previous_unresolved = !resolved;
  return 0;
}

_Unwind_Reason_Code visit_frame(_Unwind_Context* context, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (listing->frames_to_skip > 0) {
    --listing->frames_to_skip;
    return _URC_NO_REASON;
  }
  const std::uintptr_t return_address = _Unwind_GetIP(context);
  if (return_address == 0) {
    return _URC_END_OF_STACK;
  }
  // A return address points after the call; the call itself is one byte
  // back, which keeps a call at the end of a function inside it.
  listing->frame_listed = false;
  (void)backtrace_pcinfo(listing->state, return_address - 1, list_frame,
                         report_backtrace_error, listing);
  if (!listing->frame_listed && !listing->failed && !listing->done) {
    (void)list_frame(listing, return_address, nullptr, 0, nullptr);
  }
  return listing->done || listing->failed ? _URC_NORMAL_STOP : _URC_NO_REASON;
}

// libbacktrace can fault while it reads the debugging information with
// memory short (on Debian 13 a failed mmap has it free what it never had),
// and the listing can run past the end of a stack grown too deep: the list
// stops there, and the process still ends by abort. SIGBUS comes of a file
// that shrank under its mapping, SIGILL and SIGFPE of a jump through a
// pointer that the broken invariant left wild. A caller's mask, which exec
// keeps, would have the kernel kill at a fault, so they are let through.
extern "C" void abort_from_fault(int /*signal*/) { std::abort(); }

void set_aborting_fault_handler() {
  // The fault tests' trigger uses 6 KiB of it (3.2 KiB with every call bound
  // at start): the kernel's signal frame, 2.7 KiB with AVX-512's state, then
  // abort and the loader saving that state again to bind it. That leaves
  // glibc's SIGSTKSZ, 8 KiB, too little margin; this is twice as much.
  static char alternate_stack[16 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  (void)sigaltstack(&stack, nullptr);
  using SignalAction = struct sigaction;
  SignalAction action{};
  action.sa_handler =
      abort_from_fault;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  action.sa_flags = SA_ONSTACK;
  (void)sigemptyset(&action.sa_mask);
  constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  sigset_t faults;
  (void)sigemptyset(&faults);
  for (const int fault : kFaults) {
    (void)sigaction(fault, &action, nullptr);
    (void)sigaddset(&faults, fault);
  }
  (void)pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

// Inlined into each entry point, so that the frame the unwinder reports first
// is that entry point's, and the next one the caller's.
[[noreturn, gnu::always_inline]] inline void list_and_abort(
    const char* message) {
  // Before this frame needs more: a stack too short ends by abort from here.
  set_aborting_fault_handler();
  if (message != nullptr) {
    (void)std::fputs(message, stdout);
    (void)std::putc('\n', stdout);
  }
  // Whatever the report had buffered so far goes out before the error, so
  // that standard output and standard error tell the story in order.
  (void)std::fflush(stdout);
  (void)std::fwrite("PanicError\n", 1, 11, stderr);

  // Kept off the stack, which may be nearly spent, and all zeros, so that
  // the name readlink writes short of its end is NUL-terminated.
  static char executable[PATH_MAX + 1];
  const bool found =
      readlink("/proc/self/exe", executable, sizeof executable - 1) >= 0;
  // The first frame the unwinder reports is this function itself.
  Listing listing{.state = nullptr, .frames_to_skip = 1};
  listing.state =
      backtrace_create_state(found ? executable : nullptr,
                             /*threaded=*/0, report_backtrace_error, &listing);
  if (listing.state != nullptr) {
    (void)_Unwind_Backtrace(visit_frame, &listing);
  }
  std::abort();
}

}  // namespace

[[gnu::noinline]] void fatal_internal_error(const char* message) {
  list_and_abort(message);
}

[[gnu::noinline]] void fatal_out_of_memory() {
  list_and_abort("out of memory");
}

}  // namespace mvc
