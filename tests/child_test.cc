// Starts the shell through quiet_popen from this very process, with its
// standard input and standard error open, open and closed on exec, or
// closed, and with the null device there or not, and pipes to be had or
// not: what the shell was given, and whether every descriptor of the
// process is back as it was.

#include "probe/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/support/scratch_dir.h"

namespace {

// Set, quiet_popen's pipes fail as though no descriptor were left, while
// popen still makes its own through the C library's inner call.
bool pipes_refused = false;

}  // namespace

// The C library's parameter names are reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int pipe2(int ends[2], int flags) noexcept {
  if (pipes_refused) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(syscall(SYS_pipe2, ends, flags));
}

namespace mvc {
namespace {

enum class State : std::uint8_t { kOpen, kOpenCloseOnExec, kClosed };

const char* name_of(State state) {
  switch (state) {
    case State::kOpen:
      return "open";
    case State::kOpenCloseOnExec:
      return "open, close-on-exec";
    case State::kClosed:
      return "closed";
  }
  return "?";
}

// What one descriptor number is: closed, or which file and whether it is
// closed on exec.
struct Slot {
  bool open = false;
  bool close_on_exec = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Slot&) const = default;
};

constexpr int kSlots = 64;
using Descriptors = std::array<Slot, kSlots>;

Descriptors descriptors() {
  Descriptors slots{};
  for (int fd = 0; fd < kSlots; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    using FileStatus = struct stat;
    FileStatus status{};
    if (flags < 0 || fstat(fd, &status) != 0) {
      continue;
    }
    slots[static_cast<std::size_t>(fd)] = {true, (flags & FD_CLOEXEC) != 0,
                                           status.st_dev, status.st_ino};
  }
  return slots;
}

std::string describe(const Descriptors& slots) {
  std::string text;
  for (int fd = 0; fd < kSlots; ++fd) {
    const Slot& slot = slots[static_cast<std::size_t>(fd)];
    if (slot.open) {
      text += std::to_string(fd) + (slot.close_on_exec ? "(cloexec) " : " ");
    }
  }
  return text;
}

// Puts `state` at `fd`: a file of its own when open, which the shell must
// neither read nor write.
void prepare(int fd, State state, const std::string& file) {
  if (state == State::kClosed) {
    (void)close(fd);
    return;
  }
  const int opened = open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(opened, 0);
  ASSERT_EQ(write(opened, "the caller's own\n", 17), 17);
  ASSERT_EQ(lseek(opened, 0, SEEK_SET), 0);
  ASSERT_EQ(dup3(opened, fd, state == State::kOpen ? 0 : O_CLOEXEC), fd);
  (void)close(opened);
}

struct Ran {
  std::string out;
  int status = -1;
  Descriptors before{};
  Descriptors after{};
};

// Runs `command` through quiet_popen with 0 and 2 as given, and puts the
// test's own 0 and 2 back afterwards.
Ran run_quietly(const char* command, const char* null_device, State input,
                State error, const std::string& dir) {
  const int own_input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, kSlots);
  const int own_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, kSlots);
  prepare(STDIN_FILENO, input, dir + "/input");
  prepare(STDERR_FILENO, error, dir + "/error");
  Ran ran;
  ran.before = descriptors();
  FILE* stream = quiet_popen(command, null_device);
  if (stream != nullptr) {
    char piece[256];
    for (std::size_t got;
         (got = std::fread(piece, 1, sizeof piece, stream)) > 0;) {
      ran.out.append(piece, got);
    }
    ran.status = pclose(stream);
  }
  ran.after = descriptors();
  (void)dup2(own_input, STDIN_FILENO);
  (void)dup2(own_error, STDERR_FILENO);
  (void)close(own_input);
  (void)close(own_error);
  return ran;
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// What the shell gets as 0 and 2.
enum class Given : std::uint8_t { kNullDevice, kPipes, kNothing };

struct NullDevice {
  const char* name;
  Given given;
};

void PrintTo(const NullDevice& device, std::ostream* os) { *os << device.name; }
void PrintTo(State state, std::ostream* os) { *os << name_of(state); }

class QuietPopen
    : public testing::TestWithParam<std::tuple<NullDevice, State, State>> {};

TEST_P(QuietPopen, GivesTheShellNothingOfTheCallersAndPutsEverythingBack) {
  const auto& [device, input, error] = GetParam();
  const testing_support::ScratchDir dir;
  const std::string folder = dir.path().string();
  std::string null_device = device.name;
  if (null_device == "a folder") {
    null_device = folder;
  } else if (null_device.starts_with("missing")) {
    null_device = folder + "/missing";
  }
  SCOPED_TRACE(null_device + ", input " + name_of(input) + ", error " +
               name_of(error));
  // What the shell and its command have as 0 and 2, what they read from 0,
  // and then a line on 2.
  pipes_refused = device.given == Given::kNothing;
  const Ran ran = run_quietly(
      "readlink /proc/self/fd/0 /proc/self/fd/2 || echo unreadable; cat; "
      "echo done; echo 'written on standard error' >&2; echo after",
      null_device.c_str(), input, error, folder);
  pipes_refused = false;

  EXPECT_EQ(ran.after, ran.before) << "before: " << describe(ran.before)
                                   << "\nafter: " << describe(ran.after);
  if (error != State::kClosed) {
    EXPECT_EQ(contents(folder + "/error"), "the caller's own\n");
  }
  if (device.given == Given::kNullDevice) {
    EXPECT_EQ(ran.out, null_device + "\n" + null_device + "\ndone\nafter\n");
    EXPECT_EQ(ran.status, 0);
  } else if (device.given == Given::kNothing) {
    // Both closed: nothing to name, read or write on.
    EXPECT_EQ(ran.out, "unreadable\ndone\nafter\n");
    EXPECT_EQ(ran.status, 0);
  } else {
    // Pipes, the first giving end of file, the second read by nobody: the
    // line written there ends the shell by SIGPIPE.
    EXPECT_TRUE(ran.out.starts_with("pipe:[")) << ran.out;
    EXPECT_TRUE(ran.out.ends_with("]\ndone\n")) << ran.out;
    EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 3) << ran.out;
    EXPECT_TRUE(WIFSIGNALED(ran.status) && WTERMSIG(ran.status) == SIGPIPE)
        << ran.status;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCallerState, QuietPopen,
    testing::Combine(
        testing::Values(NullDevice{"/dev/null", Given::kNullDevice},
                        NullDevice{"a folder", Given::kPipes},
                        NullDevice{"missing", Given::kPipes},
                        NullDevice{"missing without pipes", Given::kNothing}),
        testing::Values(State::kOpen, State::kOpenCloseOnExec, State::kClosed),
        testing::Values(State::kOpen, State::kOpenCloseOnExec, State::kClosed)),
    [](const auto& info) {
      std::string name = std::string(std::get<0>(info.param).name) + " input " +
                         name_of(std::get<1>(info.param)) + " error " +
                         name_of(std::get<2>(info.param));
      for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

}  // namespace
}  // namespace mvc
