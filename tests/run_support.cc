/*
 * Runs a child process to its end while collecting what it writes, and gives tests a scratch
 * directory that lasts as long as its owner. A run builds pipes and file actions, spawns the
 * child, drains both streams in one poll loop and only then reaps it with wait4, whose status and
 * usage complete the result. That order matters, because a child blocked on a full pipe would not
 * exit. System calls that fail on the way surface as exceptions.
 */
#include "tests/run_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace mvc::testing_support {
namespace {

// The pointers borrow the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. The closing null is what ends argv and envp for the spawn call.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) {
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The posix_spawn family returns its error number instead of setting errno, so the result itself
// becomes the error code.
void check(int result, const char* what) {
  if (result != 0) {
    throw std::system_error(result, std::generic_category(), what);
  }
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const std::string& input_path) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  check(posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(),
                                         O_RDONLY, 0),
        "stdin");
  // The copy made by dup2 loses close-on-exec, so descriptors 1 and 2 reach the new program while
  // the original pipe ends close.
  check(posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1), "stdout");
  check(posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2), "stderr");

  std::vector<char*> args = c_strings(argv);
  std::vector<char*> vars = c_strings(env);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr,
                                  args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent still holds a writing end, read never reports the end of that pipe and the
  // loop below would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::system_error(spawned, std::generic_category(), "posix_spawn");
  }

  RunResult result;
  std::array<pollfd, 2> fds{
      {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_streams = 2;
  std::array<char, 65536> chunk{};
  while (open_streams > 0) {
    // Waiting on both pipes at once keeps the child from stalling on one stream while the parent
    // reads the other.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, chunk.data(), chunk.size());
      if (got > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // The stream has ended or failed. A negative descriptor makes poll pass over the entry,
        // whereas an interrupted read leaves it open for the next round.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "wait4");
    }
  }
  result.max_rss_kib = usage.ru_maxrss;
  result.exited = WIFEXITED(status);
  // A child that calls exit(3) gives 3 and signal 0; one killed by SIGKILL gives -1 and signal 9.
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/mvc-XXXXXX";
  // mkdtemp replaces the six X in place, so afterwards the pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::string& name,
                                        const std::string& content,
                                        bool executable) const {
  std::filesystem::path file = path_ / name;
  {
    // The inner block closes the stream before the file is handed out; Linux refuses to execute a
    // file that is still open for writing.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!stream) {
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  std::filesystem::permissions(
      file, executable ? std::filesystem::perms::owner_all |
                             std::filesystem::perms::group_read |
                             std::filesystem::perms::group_exec
                       : std::filesystem::perms::owner_read |
                             std::filesystem::perms::owner_write);
  return file;
}

}  // namespace mvc::testing_support
