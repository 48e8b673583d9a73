#include "probe/child.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace mvc {
namespace {

using SignalAction = struct sigaction;

// One of the caller's standard descriptors while the shell starts.
struct StandardDescriptor {
  int fd;
  // The caller's own, set aside where the shell cannot inherit it; -1 when
  // the caller had it closed.
  int copy = -1;
  bool pointed_at_null = false;
};

// False when the descriptor is open but no copy of it can be made: it is then
// left as it is.
bool set_aside(StandardDescriptor& descriptor) {
  descriptor.copy = fcntl(descriptor.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  return descriptor.copy >= 0 || errno == EBADF;
}

// When the caller had `descriptor` closed, open() may have given /dev/null
// that very number, close-on-exec; elsewhere it is duplicated there.
void point_at_null(StandardDescriptor& descriptor, int null_fd) {
  descriptor.pointed_at_null =
      descriptor.fd == null_fd ? fcntl(descriptor.fd, F_SETFD, 0) == 0
                               : dup2(null_fd, descriptor.fd) == descriptor.fd;
}

void put_back(const StandardDescriptor& descriptor) {
  if (descriptor.pointed_at_null) {
    if (descriptor.copy >= 0) {
      (void)dup2(descriptor.copy, descriptor.fd);
    } else {
      (void)close(descriptor.fd);
    }
  }
  if (descriptor.copy >= 0) {
    (void)close(descriptor.copy);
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

FILE* quiet_popen(const char* command) {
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
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd >= 0) {
      point_at_null(input, null_fd);
      if (input.pointed_at_null) {
        point_at_null(error, null_fd);
      }
      const bool kept = (null_fd == input.fd && input.pointed_at_null) ||
                        (null_fd == error.fd && error.pointed_at_null);
      if (!kept) {
        (void)close(null_fd);
      }
    }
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
