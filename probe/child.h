#pragma once

#include <cstdio>

namespace mvc {

// A caller that ignores SIGCHLD has the kernel reap the shell as soon as it
// ends, so that pclose finds no status to read and a good version would be
// lost. Its default disposition is restored for the probe and kept; no
// handler is installed, and the shell and moon inherit the default too.
void restore_default_child_signal();

// popen(command, "r"), with the shell started as a child that can neither
// read the caller's input nor write on its error stream: its standard input
// and standard error are /dev/null, and SIGPIPE is at its default, so that
// a command still printing once the stream is closed ends. The caller's
// descriptors and SIGPIPE disposition are back when it returns; where
// /dev/null cannot be had, the shell gets the caller's descriptors.
[[nodiscard]] FILE* quiet_popen(const char* command);

}  // namespace mvc
