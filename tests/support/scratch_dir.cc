/*
 * Makes a directory with a unique name under TMPDIR, or under /tmp when that is unset or empty,
 * fills it on request and removes the tree on destruction.
 */
#include "tests/support/scratch_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace mvc::testing_support {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X's in this buffer, so it must be writable, and afterwards it holds
  // the real path.
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/mvc-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A destructor must not throw, so a failed removal is dropped here.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::string& name,
                                        const std::string& content,
                                        bool executable) const {
  std::filesystem::path file = path_ / name;
  {
    // The inner block closes the file before its mode is set and its path returned: Linux refuses
    // to execute a file still open for writing.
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
