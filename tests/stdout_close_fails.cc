// Runs a command in which closing descriptor 1 fails with EIO, as it does on
// filesystems (NFS, some FUSE ones) that report a failed write only then.
// A seccomp filter does it, so that it reaches a static executable too.
//   stdout_close_fails COMMAND [ARGUMENT...]

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this target"
#endif

constexpr unsigned kLoadWord = BPF_LD | BPF_W | BPF_ABS;
constexpr unsigned kJumpIfEqual = BPF_JMP | BPF_JEQ | BPF_K;
constexpr unsigned kReturn = BPF_RET | BPF_K;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fputs("usage: stdout_close_fails COMMAND [ARGUMENT...]\n",
                     stderr);
    return 2;
  }
  // Both targets are little-endian: the low half of the first argument is
  // the word at its offset.
  sock_filter filter[] = {
      BPF_STMT(kLoadWord, offsetof(seccomp_data, arch)),
      BPF_JUMP(kJumpIfEqual, kArchitecture, 1, 0),
      BPF_STMT(kReturn, SECCOMP_RET_ALLOW),
      BPF_STMT(kLoadWord, offsetof(seccomp_data, nr)),
      BPF_JUMP(kJumpIfEqual, __NR_close, 0, 3),
      BPF_STMT(kLoadWord, offsetof(seccomp_data, args[0])),
      BPF_JUMP(kJumpIfEqual, STDOUT_FILENO, 0, 1),
      BPF_STMT(kReturn, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(kReturn, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = sizeof filter / sizeof filter[0],
                           .filter = filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("stdout_close_fails: seccomp");
    return 2;
  }
  (void)execv(argv[1], argv + 1);
  std::perror("stdout_close_fails: exec");
  return 2;
}
