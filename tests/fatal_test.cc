// Runs a small program that reaches each fatal error through the text API
// and reads how it went down: what came out on each stream, in which order,
// and how the process ended.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using mvc::testing_support::RunResult;

constexpr const char* kBeforeTheError = "written before the error\n";
constexpr const char* kUnknownFrame = "    at ??? (???:0)";

struct Frame {
  std::string function;
  std::string file;
  int line;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Runs the trigger, under valgrind when the memcheck entries ask for it:
// whatever valgrind finds comes out on standard error, where every line
// must be a line of the listing.
RunResult trigger(const std::string& kind) {
  std::vector<std::string> argv =
      mvc::testing_support::command_for(MVC_FATAL_TRIGGER);
  argv.push_back(kind);
  return mvc::testing_support::run_process(argv, {});
}

// The source line that the trigger says its failing call stands on.
int announced_line(const RunResult& result) {
  const std::regex announcement("reached fatal_trigger\\.cc:(\\d+)\n");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(result.out, match, announcement)) << result.out;
  return match.empty() ? -1 : std::stoi(match[1]);
}

// Checks what every fatal error must leave and gives the listed frames.
std::vector<Frame> expect_fatal_end(const RunResult& result,
                                    const std::string& message_line) {
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_EQ(result.out.rfind(kBeforeTheError, 0), 0U)
      << "the buffered output comes out first, whole: " << result.out;
  const std::string expected_tail =
      message_line.empty() ? "" : message_line + "\n";
  EXPECT_TRUE(result.out.ends_with("\n" + expected_tail)) << result.out;
  EXPECT_EQ(result.out.find("exit hook ran"), std::string::npos);
  EXPECT_EQ(result.err.find("exit hook ran"), std::string::npos);

  const std::vector<std::string> lines = lines_of(result.err);
  EXPECT_TRUE(result.err.starts_with("PanicError\n")) << result.err;
  std::vector<Frame> frames;
  const std::regex frame_line(R"(    at (.+) \((.+):(\d+)\))");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch match;
    if (lines[i] == "    ..." && i + 1 == lines.size()) {
      break;
    }
    if (!std::regex_match(lines[i], match, frame_line)) {
      ADD_FAILURE() << "not a frame line: " << lines[i];
      continue;
    }
    frames.push_back({match[1], match[2], std::stoi(match[3])});
  }
  EXPECT_LE(frames.size(), 15U);
  for (const Frame& frame : frames) {
    EXPECT_EQ(frame.function.find("fatal_internal_error"), std::string::npos)
        << "the reporting code lists itself";
    EXPECT_FALSE(frame.function.starts_with("_Z"))
        << "names are demangled: " << frame.function;
  }
  return frames;
}

// Whether a listed name is that of the function `name`, however the compiler
// and the demangler spell it: bare, qualified (a namespace, a class,
// "(anonymous namespace)") or with its parameter list.
bool names_function(std::string listed, const std::string& name) {
  if (listed.ends_with(')')) {
    int depth = 0;
    for (std::size_t i = listed.size(); i > 0; --i) {
      const char c = listed[i - 1];
      depth += c == ')' ? 1 : c == '(' ? -1 : 0;
      if (depth == 0) {
        listed.resize(i - 1);
        break;
      }
    }
  }
  return listed == name || listed.ends_with("::" + name);
}

// The position of the first frame of `function` in `file`, at `line` when
// that is given; -1 when there is none.
int find_frame(const std::vector<Frame>& frames, const std::string& function,
               const std::string& file, int line = -1) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (names_function(frames[i].function, function) &&
        frames[i].file == file && (line < 0 || frames[i].line == line)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

struct FatalCase {
  const char* kind;
  const char* message_line;
  const char* failing_function;  // the trigger's own, at the announced line
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.kind; }

class FatalErrorTest : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalErrorTest, FlushesReportsAndAbortsWithTheCallStack) {
  const FatalCase& c = GetParam();
  const RunResult result = trigger(c.kind);
  const std::vector<Frame> frames = expect_fatal_end(result, c.message_line);
  const int line = announced_line(result);

  const int failing =
      find_frame(frames, c.failing_function, "tests/fatal_trigger.cc", line);
  const int entry = find_frame(frames, "main", "tests/fatal_trigger.cc");
  ASSERT_GE(failing, 1) << result.err;
  EXPECT_GT(entry, failing) << "innermost frame first: " << result.err;
  // Innermost of all, above the trigger, is the check that failed. Files
  // are named from the source root wherever the project was built.
  for (int i = 0; i < failing; ++i) {
    const std::string& file = frames[static_cast<std::size_t>(i)].file;
    EXPECT_TRUE(file == "base/text.cc" || file == "base/text.h") << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, FatalErrorTest,
    testing::Values(
        FatalCase{"index", "", "index_outside"},
        FatalCase{"negative-length", "", "negative_length"},
        FatalCase{"length-past-limit", "", "length_past_limit"},
        FatalCase{"slice", "", "slice_backwards"},
        FatalCase{"slice-past-end", "", "slice_past_end"},
        FatalCase{"code-point", "invalid code point", "invalid_code_point"},
        FatalCase{"radix", "radix must be between 2 and 36", "radix_outside"},
        FatalCase{"radix-zero", "radix must be between 2 and 36",
                  "radix_outside"},
        FatalCase{"radix-one", "radix must be between 2 and 36",
                  "radix_outside"}),
    [](const testing::TestParamInfo<FatalCase>& info) {
      std::string name = info.param.kind;
      std::erase(name, '-');
      return name;
    });

TEST(FatalError, DeepStacksStopAfterFifteenFrames) {
  const RunResult result = trigger("deep");
  const std::vector<Frame> frames = expect_fatal_end(result, "");
  EXPECT_EQ(frames.size(), 15U);
  EXPECT_TRUE(result.err.ends_with("\n    ...\n")) << result.err;
  EXPECT_TRUE(names_function(frames.back().function, "recurse")) << result.err;
  // C++ names are shown as they stand in the source, parameters included.
  EXPECT_NE(result.err.find("    at mvc::Text::at(unsigned int) const "
                            "(base/text.h:"),
            std::string::npos)
      << result.err;
}

TEST(FatalError, NamesLongerThanTheBufferAreCutShort) {
  const RunResult result = trigger("long-name");
  const std::vector<Frame> frames = expect_fatal_end(result, "");
  const int line = announced_line(result);
  const auto failing =
      std::find_if(frames.begin(), frames.end(), [line](const Frame& frame) {
        return frame.file == "tests/fatal_trigger.cc" && frame.line == line;
      });
  ASSERT_NE(failing, frames.end()) << result.err;
  // The buffer holds 1024 bytes, its terminating zero byte among them.
  EXPECT_EQ(failing->function.size(), 1023U) << failing->function;
  EXPECT_NE(failing->function.find("long_named<"), std::string::npos)
      << failing->function;
}

TEST(FatalError, OneUnknownFrameIsShownAndTheListGoesOn) {
  const RunResult result = trigger("one-unknown-frame");
  const std::vector<Frame> frames = expect_fatal_end(result, "");
  const std::vector<std::string> lines = lines_of(result.err);
  const int failing =
      find_frame(frames, "index_outside", "tests/fatal_trigger.cc");
  ASSERT_GE(failing, 0) << result.err;
  EXPECT_EQ(lines.at(static_cast<std::size_t>(failing) + 2), kUnknownFrame);
  EXPECT_EQ(failing + 2, find_frame(frames, "behind_one_unknown_frame",
                                    "tests/fatal_trigger.cc"))
      << result.err;
  EXPECT_GE(find_frame(frames, "main", "tests/fatal_trigger.cc"), 0);
}

TEST(FatalError, TwoUnknownFramesFirstDoNotEndTheList) {
  const RunResult result = trigger("two-unknown-frames-first");
  const std::vector<Frame> frames = expect_fatal_end(result, "");
  const std::vector<std::string> lines = lines_of(result.err);
  ASSERT_GE(lines.size(), 3U) << result.err;
  EXPECT_EQ(lines[1], kUnknownFrame) << result.err;
  EXPECT_EQ(lines[2], kUnknownFrame) << result.err;
  EXPECT_EQ(find_frame(frames, "behind_two_unknown_frames_that_fail",
                       "tests/fatal_trigger.cc"),
            2)
      << result.err;
  EXPECT_GE(find_frame(frames, "main", "tests/fatal_trigger.cc"), 0);
}

TEST(FatalError, TwoUnknownFramesInARowEndTheList) {
  const RunResult result = trigger("two-unknown-frames");
  const std::vector<Frame> frames = expect_fatal_end(result, "");
  ASSERT_GE(frames.size(), 2U);
  EXPECT_TRUE(
      names_function(frames[frames.size() - 2].function, "index_outside"))
      << result.err;
  EXPECT_EQ(lines_of(result.err).back(), kUnknownFrame) << result.err;
}

TEST(FatalError, ListingUnderLowMemoryGoesOnAndSaysEachErrorOnce) {
  if (mvc::testing_support::under_address_sanitizer() ||
      mvc::testing_support::under_wrapper() ||
      mvc::testing_support::under_emulator()) {
    GTEST_SKIP() << "the sanitizer, the wrapper or the emulator needs more "
                    "address space than these limits";
  }
  // Somewhere in this range the allocator, then libbacktrace's reading of
  // the debugging information, run short: some frames, the first ones
  // among them, cannot be resolved, and libbacktrace says so. (The static
  // executable starts only from about 34 MiB with Debian 12's mimalloc and
  // from about 4.5 MiB with Debian 13's; the dynamic one runs short from
  // about 18 MiB down on Debian 12 and from about 10 MiB on 13, and starts
  // from about 7 MiB.) Only a want of memory lets the listing go on; any
  // other error of libbacktrace's ends it, as LibbacktraceErrorsAreReported
  // shows.
  int short_of_memory = 0;
  int went_on = 0;
  for (int kib = 4 * 1024; kib <= 44 * 1024; kib += 512) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"",
        "sh"};
    argv.push_back(MVC_FATAL_TRIGGER);
    argv.emplace_back("index");
    const RunResult result = mvc::testing_support::run_process(argv, {});
    if (!result.err.starts_with("PanicError\n")) {
      // Too little to start: the loader cannot map a library, the C
      // library cannot have what it sets up before main, or the allocator,
      // which it calls then, cannot have its first memory.
      if (!mvc::testing_support::loader_could_not_start(result)) {
        EXPECT_FALSE(result.exited) << result.exit_status << ": " << result.err;
        EXPECT_EQ(result.signal, SIGSEGV);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
      }
      continue;
    }
    // However far the listing got, the process ends by abort.
    EXPECT_FALSE(result.exited) << result.exit_status << ": " << result.err;
    EXPECT_EQ(result.signal, SIGABRT) << result.err;
    std::vector<std::string> errors;
    std::vector<bool> resolved;
    for (const std::string& line : lines_of(result.err)) {
      if (line.starts_with("libbacktrace error: ")) {
        EXPECT_EQ(std::count(errors.begin(), errors.end(), line), 0)
            << result.err;
        errors.push_back(line);
      } else if (line.starts_with("    at ")) {
        resolved.push_back(line != kUnknownFrame);
      }
    }
    if (errors.empty() ||
        !std::all_of(errors.begin(), errors.end(), [](const std::string& e) {
          return e.ends_with(" (" + std::to_string(ENOMEM) + ")");
        })) {
      continue;
    }
    ++short_of_memory;
    // On Debian 13 libbacktrace can fault where it runs short, before the
    // first frame or after it, which ends the listing there (by abort, as
    // checked above); elsewhere the listing goes on.
    went_on += resolved.size() >= 2 ? 1 : 0;
    // Every frame gets its line, known or not: the innermost ones are the
    // text API's, never the trigger's.
    if (!resolved.empty()) {
      EXPECT_EQ(lines_of(result.err)
                    .at(1 + errors.size())
                    .find("(tests/fatal_trigger.cc:"),
                std::string::npos)
          << result.err;
    }
    // Two unknown frames in a row end the list, unwritten, once a known one
    // has been listed; before that the list goes on past them, to the end
    // of the stack.
    const std::size_t frames = resolved.size();
    if (frames >= 2 && !resolved[frames - 1] && !resolved[frames - 2]) {
      EXPECT_EQ(std::count(resolved.begin(), resolved.end(), true), 0)
          << result.err;
      EXPECT_GT(frames, 2U) << result.err;
    }
  }
  EXPECT_GT(short_of_memory, 0)
      << "no limit in the range left libbacktrace short of memory";
  EXPECT_GT(went_on, 0) << "no listing went on past want of memory";
}

// The stack the fatal path needs before its fault handler is set: the loader
// binding its first library call on first use takes most of it (about
// 3.8 KiB with AVX-512's state to save; under 1 KiB bound at start).
constexpr std::size_t kStackBeforeTheHandler = 4096;

struct CallerMask {
  const char* name;
  bool blocks_faults;
};

void PrintTo(const CallerMask& c, std::ostream* os) { *os << c.name; }

class FaultWhileListingTest : public testing::TestWithParam<CallerMask> {};

TEST_P(FaultWhileListingTest, StillEndsByAbort) {
  if (mvc::testing_support::under_address_sanitizer() ||
      mvc::testing_support::under_wrapper()) {
    GTEST_SKIP() << "the sanitizer and the wrapper take the faults for "
                    "themselves";
  }
  // The error is reached on a thread with less and less stack left, until
  // the listing runs past its end: the list stops there, and the process
  // still ends by SIGABRT. With less room than the handler needs, the
  // thread faults before it, with nothing written.
  std::vector<std::size_t> listed;
  for (std::size_t room = 0; room <= 32768; room += 1024) {
    SCOPED_TRACE(std::to_string(room) + " bytes of stack left");
    std::vector<std::string> argv =
        mvc::testing_support::command_for(MVC_FATAL_TRIGGER);
    if (GetParam().blocks_faults) {
      // The mask survives exec, and the kernel kills a process at once
      // when it faults with the signal blocked.
      argv.insert(argv.begin(),
                  {mvc::testing_support::tool_path("perl"), "-MPOSIX", "-e",
                   "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGSEGV, SIGBUS,"
                   " SIGILL, SIGFPE, SIGABRT)) or die; exec {$ARGV[0]} @ARGV"});
    }
    argv.emplace_back("short-stack");
    argv.push_back(std::to_string(room));
    const RunResult result = mvc::testing_support::run_process(argv, {});
    if (room < kStackBeforeTheHandler && result.err.empty() &&
        result.out.empty()) {
      EXPECT_FALSE(result.exited);
      EXPECT_EQ(result.signal, SIGSEGV);
      continue;
    }
    EXPECT_FALSE(result.exited) << result.exit_status;
    EXPECT_EQ(result.signal, SIGABRT) << result.err;
    if (result.err.empty()) {
      continue;  // the fault came as the error flushed standard output
    }
    EXPECT_EQ(result.out.rfind(kBeforeTheError, 0), 0U) << result.out;
    ASSERT_TRUE(result.err.starts_with("PanicError\n")) << result.err;
    listed.push_back(lines_of(result.err).size() - 1);
  }
  ASSERT_FALSE(listed.empty());
  const std::size_t whole = *std::max_element(listed.begin(), listed.end());
  EXPECT_GE(whole, 3U);
  EXPECT_LT(*std::min_element(listed.begin(), listed.end()), whole)
      << "no room left the listing short of stack";
}

INSTANTIATE_TEST_SUITE_P(EveryCallerMask, FaultWhileListingTest,
                         testing::Values(CallerMask{"Open", false},
                                         CallerMask{"FaultsAndAbortBlocked",
                                                    true}),
                         [](const testing::TestParamInfo<CallerMask>& info) {
                           return std::string(info.param.name);
                         });

// Each fault that the fatal path catches, raised once it has begun: the
// trigger's standard output raises it as the error flushes.
class FaultOnceBegunTest : public testing::TestWithParam<int> {};

TEST_P(FaultOnceBegunTest, EndsByAbort) {
  std::vector<std::string> argv =
      mvc::testing_support::command_for(MVC_FATAL_TRIGGER);
  argv.emplace_back("raise-on-flush");
  argv.push_back(std::to_string(GetParam()));
  const RunResult result = mvc::testing_support::run_process(argv, {});
  EXPECT_FALSE(result.exited) << result.exit_status;
  EXPECT_EQ(result.signal, SIGABRT) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultOnceBegunTest,
                         testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// Where libbacktrace cannot have the page for its state, it says so through
// the listing, and nothing more can be listed.
TEST(FatalError, LibbacktraceWithoutMemoryForItsStateSaysSo) {
#ifndef MVC_FAIL_ALLOCATION
  GTEST_SKIP() << "no allocation can be made to fail in this build";
#else
  if (mvc::testing_support::under_wrapper()) {
    GTEST_SKIP() << "the wrapper owns the memory";
  }
  // LD_PRELOAD splits its list at spaces, which the build folder may hold.
  const mvc::testing_support::ScratchDir scratch;
  const auto shim = scratch.path() / "fail_allocation.so";
  std::filesystem::copy_file(MVC_FAIL_ALLOCATION, shim);
  std::vector<std::string> argv =
      mvc::testing_support::command_for(MVC_FATAL_TRIGGER);
  argv.emplace_back("index");
  const RunResult result = mvc::testing_support::run_process(
      argv, {"LD_PRELOAD=" + shim.string(),
             "MVC_FAIL_MAPPING_SIZE=" + std::to_string(sysconf(_SC_PAGESIZE))});
  EXPECT_FALSE(result.exited) << result.exit_status;
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_EQ(result.out.rfind(kBeforeTheError, 0), 0U) << result.out;
  EXPECT_EQ(result.err, "PanicError\nlibbacktrace error: mmap (" +
                            std::to_string(ENOMEM) + ")\n");
#endif
}

TEST(FatalError, LibbacktraceErrorsAreReported) {
  // With an empty /proc the executable, and so its debugging information,
  // cannot be found. That needs a mount namespace of its own.
  if (mvc::testing_support::under_emulator()) {
    GTEST_SKIP() << "the emulator opens the executable for it, /proc or not";
  }
  const RunResult result = mvc::testing_support::run_process(
      {"/bin/sh", "-c",
       "unshare --mount true || exit 77\n"
       "exec unshare --mount /bin/sh -c "
       "'mount -t tmpfs none /proc || exit 77; exec \"$0\" index' \"$0\"",
       MVC_FATAL_TRIGGER},
      {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  // 77 is the shell's own word that it could not mount; any other clean
  // exit is the trigger's, where a fatal error was due.
  if (result.exited && result.exit_status == 77) {
    GTEST_SKIP() << "no private mount namespace here: " << result.err;
  }
  ASSERT_FALSE(result.exited) << "exited with " << result.exit_status << ": "
                              << result.out << result.err;
  EXPECT_EQ(result.signal, SIGABRT);
  EXPECT_EQ(result.out.rfind(kBeforeTheError, 0), 0U);
  // A sanitizer may have warned of the missing /proc before.
  EXPECT_TRUE(result.err.ends_with(
      "PanicError\n"
      "libbacktrace error: libbacktrace could not find executable to "
      "open (0)\n"))
      << result.err;
}

}  // namespace
