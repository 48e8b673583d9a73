#pragma once

// The one way the program stops on a broken internal invariant. Input never
// gets here: every check that calls it is guarded by a loop bound or a
// constant argument, and the capture limit keeps every text short enough.

namespace mvc {

// Writes `message` (when not null) as one line to standard output, flushes
// standard output, writes "PanicError" and the call stack to standard error
// and aborts, so that no exit hook runs. A fault while listing still ends by
// SIGABRT, the list cut short, whatever signals the caller blocks; only a
// stack too short to set the handler for that ends by SIGSEGV.
[[noreturn]] void fatal_internal_error(const char* message);

// The same for memory that could not be had where going on without it would
// give a wrong answer: the message is "out of memory", and the listing
// starts at the allocation that failed.
[[noreturn]] void fatal_out_of_memory();

}  // namespace mvc
