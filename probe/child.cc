#include "probe/child.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace mvc {
namespace {

using SignalAction = struct sigaction;

enum PipeEnd : std::uint8_t { kReadEnd = 0, kWriteEnd = 1 };

// One of the caller's standard descriptors while the shell starts.
struct StandardDescriptor {
  int fd;
  // The caller's own, set aside where the shell cannot inherit it; -1 when
  // the caller had it closed.
  int copy = -1;
  // Whether the caller's own is closed on exec, which dup2 would clear.
  bool close_on_exec = false;
  // Whether the caller had it closed and a source now fills it.
  bool filled = false;
};

// False when the descriptor is open but no copy of it can be made: it is then
// left as it is.
bool set_aside(StandardDescriptor& descriptor) {
  const int flags = fcntl(descriptor.fd, F_GETFD);
  descriptor.close_on_exec = flags >= 0 && (flags & FD_CLOEXEC) != 0;
  descriptor.copy = fcntl(descriptor.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  return descriptor.copy >= 0 || errno == EBADF;
}

// The null device, or else one end of a new pipe whose other end is closed
// at once: the read end of a pipe that nobody writes gives end of file, the
// write end of one that nobody reads takes nothing. -1 when neither opens.
int quiet_source(const char* null_device, PipeEnd kept) {
  const int null_fd = open(null_device, O_RDWR | O_CLOEXEC);
  int ends[2];
  if (null_fd >= 0 || pipe2(ends, O_CLOEXEC) != 0) {
    return null_fd;
  }
  (void)close(ends[kept == kReadEnd ? kWriteEnd : kReadEnd]);
  return ends[kept];
}

// Gives the shell `source` at the descriptor's number, and nothing there
// where no source could be had: the caller's own is then closed on exec. A
// source at the number is there because the caller had it closed and only
// needs to be inherited.
void quiet(StandardDescriptor& descriptor, int source) {
  const int fd = descriptor.fd;
  if (source < 0) {
    (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else if (source == fd) {
    descriptor.filled = true;
    (void)fcntl(fd, F_SETFD, 0);
  } else {
    descriptor.filled = dup2(source, fd) == fd && descriptor.copy < 0;
    (void)close(source);
  }
}

void put_back(const StandardDescriptor& descriptor) {
  if (descriptor.copy >= 0) {
    (void)dup3(descriptor.copy, descriptor.fd,
               descriptor.close_on_exec ? O_CLOEXEC : 0);
    (void)close(descriptor.copy);
  } else if (descriptor.filled) {
    (void)close(descriptor.fd);
  }
}

}  // namespace

void restore_default_child_signal() {
  SignalAction current{};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 &&
      current.sa_handler ==
          SIG_IGN) {  // NOLINT(cppcoreguidelines-pro-type-union-access)
    (void)signal(SIGCHLD, SIG_DFL);
  }
}

// The steps work on the process's own descriptors, so their order matters:
//   1. the caller's 0 and 2 are copied above 2, close-on-exec, so that they
//      can be given back and the shell cannot inherit the copies; where one
//      cannot be made, both are left for the shell to share;
//   2. 0 is quieted and then 2, each source put in place and closed before
//      the next opens: the shell inherits nothing else, and popen's pipe can
//      take no number that step 3 gives back;
//   3. after popen, 2 and then 0 are given back from the copies, or closed
//      where the caller had them closed and a source filled them.
FILE* quiet_popen(const char* command, const char* null_device) {
  // Only an ignored SIGPIPE reaches the shell: a handler does not outlive
  // exec, and one that is at its default needs nothing.
  SignalAction caller_action{};
  const bool sigpipe_ignored =
      sigaction(SIGPIPE, nullptr, &caller_action) == 0 &&
      caller_action.sa_handler ==
          SIG_IGN;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  if (sigpipe_ignored) {
    (void)signal(SIGPIPE, SIG_DFL);
  }

  StandardDescriptor input{STDIN_FILENO};
  StandardDescriptor error{STDERR_FILENO};
  if (set_aside(input) && set_aside(error)) {
    quiet(input, quiet_source(null_device, kReadEnd));
    quiet(error, quiet_source(null_device, kWriteEnd));
  }
  // Running the command line through the shell is this function's job; the
  // program only ever hands it a constant.
  FILE* stream = popen(command, "r");  // NOLINT(cert-env33-c)
  put_back(error);
  put_back(input);
  if (sigpipe_ignored) {
    (void)sigaction(SIGPIPE, &caller_action, nullptr);
  }
  return stream;
}

}  // namespace mvc
