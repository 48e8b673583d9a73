#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace mvc::testing_support {
namespace {

[[noreturn]] void fail(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

void check(int result, const char* what) {
  if (result != 0) {
    fail(result, what);
  }
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) {
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The pipes made for one child: the parent closes the writing ends once the
// child holds them, and the reading ends once it has read them.
class Pipes {
 public:
  Pipes() = default;
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  ~Pipes() {
    close_all(reading_);
    close_all(writing_);
  }

  // A new pipe, both ends closed on exec; gives {reading end, writing end}.
  std::array<int, 2> open() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
      fail(errno, "pipe2");
    }
    reading_.push_back(ends[0]);
    writing_.push_back(ends[1]);
    return ends;
  }

  // Left open, the parent's writing ends would keep a pipe from ending.
  void close_writing_ends() { close_all(writing_); }

  void close_reading_end(int fd) {
    close(fd);
    std::erase(reading_, fd);
  }

 private:
  static void close_all(std::vector<int>& fds) {
    for (const int fd : fds) {
      close(fd);
    }
    fds.clear();
  }

  std::vector<int> reading_;
  std::vector<int> writing_;
};

// Sets up descriptor `fd` of the child as `sink` says; gives the reading end
// of the pipe to collect it from, or -1.
int route(posix_spawn_file_actions_t& actions, int fd, Sink sink,
          Pipes& pipes) {
  switch (sink) {
    case Sink::kCapture: {
      const auto ends = pipes.open();
      check(posix_spawn_file_actions_adddup2(&actions, ends[1], fd), "dup2");
      return ends[0];
    }
    case Sink::kDevNull:
      check(posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                             O_WRONLY, 0),
            "/dev/null");
      return -1;
    case Sink::kDevFull:
      check(posix_spawn_file_actions_addopen(&actions, fd, "/dev/full",
                                             O_WRONLY, 0),
            "/dev/full");
      return -1;
    case Sink::kClosed:
      check(posix_spawn_file_actions_addclose(&actions, fd), "close");
      return -1;
    case Sink::kPipeWithoutReader: {
      const auto ends = pipes.open();
      check(posix_spawn_file_actions_adddup2(&actions, ends[1], fd), "dup2");
      pipes.close_reading_end(ends[0]);
      return -1;
    }
  }
  return -1;
}

// Reads every pipe in `fds` to its end into the matching sink; once
// `deadline` has passed, kills the process group `group` and reads on to the
// end. Tells whether it had to.
bool collect(std::array<pollfd, 2> fds, std::array<std::string*, 2> sinks,
             pid_t group, std::chrono::steady_clock::time_point deadline) {
  std::array<char, 65536> chunk{};
  int open_streams = 0;
  for (const pollfd& entry : fds) {
    open_streams += entry.fd >= 0 ? 1 : 0;
  }
  bool killed = false;
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!killed && left.count() <= 0) {
      (void)kill(-group, SIGKILL);
      killed = true;
    }
    const int ready = poll(fds.data(), fds.size(),
                           killed ? -1 : static_cast<int>(left.count()) + 1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(errno, "poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, chunk.data(), chunk.size());
      if (got > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  return killed;
}

// Waits for `pid`; once `deadline` has passed, kills its process group and
// waits on. Tells whether it had to.
bool wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline,
              int& status, rusage& usage) {
  bool killed = false;
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      return killed;
    }
    if (done < 0 && errno != EINTR) {
      fail(errno, "wait4");
    }
    if (!killed && std::chrono::steady_clock::now() >= deadline) {
      (void)kill(-pid, SIGKILL);
      killed = true;
    }
    (void)usleep(1000);
  }
}

// qemu tells on standard error of a program that a signal ended; that line
// is the emulator's, not the program's, and the signal is still reported
// in the status.
void drop_emulator_report(std::string& err) {
  if (!under_emulator()) {
    return;
  }
  constexpr std::string_view kReport = "qemu: uncaught target signal ";
  if (err.size() <= kReport.size() || !err.ends_with('\n')) {
    return;
  }
  const std::size_t end_before = err.rfind('\n', err.size() - 2);
  const std::size_t line = end_before == std::string::npos ? 0 : end_before + 1;
  if (std::string_view(err).substr(line).starts_with(kReport)) {
    err.erase(line);
  }
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const RunOptions& options) {
  Pipes pipes;
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  int out_fd = -1;
  int err_fd = -1;
  try {
    check(options.input_path.empty()
              ? posix_spawn_file_actions_addclose(&actions, 0)
              : posix_spawn_file_actions_addopen(
                    &actions, 0, options.input_path.c_str(), O_RDONLY, 0),
          "stdin");
    out_fd = route(actions, 1, options.out, pipes);
    err_fd = route(actions, 2, options.err, pipes);
    // The child holds only the descriptors it is given, whatever the test
    // runner itself inherited.
    check(posix_spawn_file_actions_addclosefrom_np(&actions, 3), "closefrom");
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    throw;
  }

  // The child starts with SIGPIPE at its default, however the test runner
  // itself was started: a test that expects death by SIGPIPE must not
  // depend on that.
  posix_spawnattr_t attributes;
  check(posix_spawnattr_init(&attributes), "spawn attributes");
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  check(posix_spawnattr_setsigdefault(&attributes, &defaults), "sigdefault");
  check(posix_spawnattr_setpgroup(&attributes, 0), "process group");
  check(posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP),
        "spawn flags");

  std::vector<char*> args = c_strings(argv);
  std::vector<char*> vars = c_strings(env);
  pid_t pid = 0;
  // A bare name is looked up on the test's own PATH, not the child's.
  const int spawned = posix_spawnp(&pid, argv.at(0).c_str(), &actions,
                                   &attributes, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  check(spawned, "posix_spawn");

  pipes.close_writing_ends();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  RunResult result;
  result.timed_out = collect({{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}},
                             {&result.out, &result.err}, pid, deadline);
  drop_emulator_report(result.err);
  int status = 0;
  rusage usage{};
  result.timed_out = wait_for(pid, deadline, status, usage) || result.timed_out;
  result.max_rss_kib = usage.ru_maxrss;
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::string tool_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  throw std::runtime_error(name + " is not on PATH");
}

std::vector<std::string> ignoring_sigchld(std::vector<std::string> command) {
  std::vector<std::string> words = {
      tool_path("perl"), "-e", "$SIG{CHLD} = 'IGNORE'; exec {$ARGV[0]} @ARGV"};
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

namespace {

std::vector<std::string> words_of(const char* text) {
  std::vector<std::string> words;
  if (text != nullptr) {
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
      words.push_back(word);
    }
  }
  return words;
}

std::vector<std::string> wrapper_words() {
  return words_of(std::getenv("MVC_TEST_WRAPPER"));
}

// In a cross build, the programs under test are the target's and run under
// its emulator, as every test does; ctest names it.
std::vector<std::string> emulator_words() {
  return words_of(std::getenv("MVC_TEST_EMULATOR"));
}

}  // namespace

bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

bool under_emulator() { return !emulator_words().empty(); }

std::vector<std::string> command_for(const std::string& program) {
  std::vector<std::string> words = emulator_words();
  const std::vector<std::string> wrapper = wrapper_words();
  words.insert(words.end(), wrapper.begin(), wrapper.end());
  words.push_back(program);
  if (const char* ignore = std::getenv("MVC_TEST_IGNORE_SIGCHLD");
      ignore != nullptr && std::string(ignore) == "1") {
    return ignoring_sigchld(std::move(words));
  }
  return words;
}

bool under_wrapper() { return !wrapper_words().empty(); }

bool loader_could_not_start(const RunResult& result) {
  return result.exited && result.exit_status == 127 && result.out.empty() &&
         result.err.ends_with("\n") &&
         result.err.find('\n') + 1 == result.err.size() &&
         (result.err.find(": error while loading shared libraries: ") !=
              std::string::npos ||
          result.err ==
              "cannot allocate TLS data structures for initial thread\n" ||
          // glibc 2.41's, when it cannot have the table that the unwinder
          // looks objects up in. Which of these lines, or a fault, a static
          // executable meets at a given limit depends on its path's length.
          result.err ==
              "Fatal glibc error: cannot allocate memory for "
              "find-object data\n");
}

}  // namespace mvc::testing_support
