#pragma once

#include <cstdio>

namespace mvc {

// A caller that ignores SIGCHLD has the kernel reap the shell as soon as it
// ends, so that pclose finds no status to read and a good version would be
// lost. Its default disposition is restored for the probe and kept; no
// handler is installed, and the shell and moon inherit the default too.
void restore_default_child_signal();

// popen(command, "r"), with the shell started as a child that can neither
// read the caller's input nor write on its error stream, and with SIGPIPE
// at its default, so that a command still printing once the stream is
// closed ends.
//
// The shell's standard input and standard error are `null_device`; where it
// cannot be opened (a directory, or missing), its input is an empty pipe
// that gives nothing and its error stream a pipe that nobody reads, so that
// what it writes there goes nowhere; where not even a pipe can be had, the
// shell has that descriptor closed. The caller's descriptors 0 and 2, open
// or closed, with their close-on-exec flags, and its SIGPIPE disposition are
// back when this returns; no other descriptor is left open but the stream's.
[[nodiscard]] FILE* quiet_popen(const char* command,
                                const char* null_device = "/dev/null");

}  // namespace mvc
