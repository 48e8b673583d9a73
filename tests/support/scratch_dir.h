#pragma once

#include <filesystem>
#include <string>

namespace mvc::testing_support {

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
