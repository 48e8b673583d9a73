#pragma once

#include <string>
#include <vector>

namespace mvc::testing_support {

// Where one of a child's output streams goes.
enum class Sink {
  kCapture,            // read whole into the result
  kDevNull,            // thrown away
  kDevFull,            // every write fails: no space left on the device
  kClosed,             // the descriptor is not open at all
  kPipeWithoutReader,  // a pipe whose reading end is already closed
};

struct RunOptions {
  std::string input_path = "/dev/null";  // empty: descriptor 0 is closed
  Sink out = Sink::kCapture;
  Sink err = Sink::kCapture;
  // Past this the child and everything it started are killed, so that a
  // check that would wait for ever fails its test instead of hanging it.
  int timeout_seconds = 60;
};

// What a finished child left behind.
struct RunResult {
  std::string out;
  std::string err;
  bool exited = false;
  int exit_status = -1;  // when exited
  int signal = 0;        // when killed
  bool timed_out = false;
  long max_rss_kib = 0;  // the child's peak resident memory
};

// Runs `argv` in a process group of its own with exactly the variables in
// `env`, its streams as `options` say, and waits for it.
RunResult run_process(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const RunOptions& options = {});

// The command line that runs `program`: under the tool that the variable
// MVC_TEST_WRAPPER names, words split at spaces (valgrind and its options,
// say), or alone; in a cross build, under the target's emulator as well.
std::vector<std::string> command_for(const std::string& program);

// Where the tool `name` is on the test's own PATH, for a child whose PATH
// holds only a fake moon; throws when it is nowhere.
std::string tool_path(const std::string& name);

// `command` started by a caller that ignores SIGCHLD, as some daemons and
// job runners do: the disposition is inherited through exec.
std::vector<std::string> ignoring_sigchld(std::vector<std::string> command);

// With MVC_TEST_IGNORE_SIGCHLD=1, command_for starts every program that way.

// Whether MVC_TEST_WRAPPER names a tool, which changes memory and timing.
bool under_wrapper();

// Whether the tests and the programs they start are built with
// AddressSanitizer, which reserves far more address space than they use.
bool under_address_sanitizer();

// Whether `result` is the dynamic loader's, or in a static executable the
// C library's own start-up's, which could not start the program (too
// little address space to map a library, to set up the first thread or to
// have the table of loaded objects): status 127, one line of its own,
// nothing on standard output.
bool loader_could_not_start(const RunResult& result);

// Whether this is a cross build's test, whose programs run under the
// target's emulator: the emulator's own memory counts with theirs.
bool under_emulator();

}  // namespace mvc::testing_support
