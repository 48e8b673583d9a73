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
  // Whether the caller's own is closed on exec, which dup2 would clear.
  bool close_on_exec = false;
  bool pointed = false;
};

// What the shell gets as its standard input and standard error; -1 where
// nothing could be had.
struct QuietSources {
  int input = -1;
  int error = -1;
};

// False when the descriptor is open but no copy of it can be made: it is then
// left as it is.
bool set_aside(StandardDescriptor& descriptor) {
  const int flags = fcntl(descriptor.fd, F_GETFD);
  descriptor.close_on_exec = flags >= 0 && (flags & FD_CLOEXEC) != 0;
  descriptor.copy = fcntl(descriptor.fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  return descriptor.copy >= 0 || errno == EBADF;
}

// One end of a new pipe, the other closed at once: the read end of a pipe
// that nobody writes gives end of file, the write end of one that nobody
// reads takes nothing.
int lone_pipe_end(int kept_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return -1;
  }
  (void)close(ends[1 - kept_end]);
  return ends[kept_end];
}

QuietSources open_quiet_sources(const char* null_device) {
  const int null_fd = open(null_device, O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    return {null_fd, null_fd};
  }
  return {lone_pipe_end(0), lone_pipe_end(1)};
}

// Where the source already has the descriptor's number (the caller had it
// closed), it only needs to be inherited; elsewhere it is duplicated there.
void point_at(StandardDescriptor& descriptor, int source) {
  if (source < 0) {
    return;
  }
  descriptor.pointed = descriptor.fd == source
                           ? fcntl(descriptor.fd, F_SETFD, 0) == 0
                           : dup2(source, descriptor.fd) == descriptor.fd;
}

// A source with the number of a descriptor pointed at its source has become
// that descriptor, or been replaced there by the other source's duplicate:
// either way it is no longer the source's own.
void close_source(int source, const StandardDescriptor& input,
                  const StandardDescriptor& error) {
  const bool taken = (source == input.fd && input.pointed) ||
                     (source == error.fd && error.pointed);
  if (source >= 0 && !taken) {
    (void)close(source);
  }
}

void put_back(const StandardDescriptor& descriptor) {
  if (descriptor.pointed) {
    if (descriptor.copy >= 0) {
      (void)dup3(descriptor.copy, descriptor.fd,
                 descriptor.close_on_exec ? O_CLOEXEC : 0);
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
    const QuietSources sources = open_quiet_sources(null_device);
    point_at(input, sources.input);
    point_at(error, sources.error);
    close_source(sources.input, input, error);
    if (sources.error != sources.input) {
      close_source(sources.error, input, error);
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
