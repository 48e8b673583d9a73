#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mvc::testing_support {

// What a finished child left behind.
struct RunResult {
  std::string out;
  std::string err;
  bool exited = false;
  int exit_status = -1;  // when exited
  int signal = 0;        // when killed
  long max_rss_kib = 0;  // the child's peak resident memory
};

// Runs `argv` with exactly the variables in `env` and standard input from
// `input_path`, and collects both output streams whole.
RunResult run_process(const std::vector<std::string>& argv,
                      const std::vector<std::string>& env,
                      const std::string& input_path = "/dev/null");

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` in the directory, executable when asked.
  std::filesystem::path write(const std::string& name,
                              const std::string& content,
                              bool executable = false) const;

 private:
  std::filesystem::path path_;
};

}  // namespace mvc::testing_support
