// Runs the built executable against fake `moon` commands and compares what
// it prints, byte for byte, with what a script calling it must see.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/units.h"

namespace mvc {
namespace {

using testing_support::RunResult;
using testing_support::ScratchDir;

struct Triple {
  long long major;
  long long minor;
  long long patch;
};

std::string object_of(const std::optional<Triple>& v) {
  if (!v) {
    return "null";
  }
  return "{\n    \"major\": " + std::to_string(v->major) +
         ",\n    \"minor\": " + std::to_string(v->minor) +
         ",\n    \"patch\": " + std::to_string(v->patch) + "\n  }";
}

const char* flag(bool value) { return value ? "true" : "false"; }

// The report as a script must receive it; `version_json` is the JSON string
// of the version text, quotation marks included.
std::string report(const std::string& version_json,
                   const std::optional<Triple>& semver,
                   const std::optional<Triple>& check_min,
                   const std::optional<Triple>& check_max, bool meets_min,
                   bool meets_max) {
  return "{\n  \"moon_version\": " + version_json +
         ",\n  \"semver\": " + object_of(semver) +
         ",\n  \"check_min\": " + object_of(check_min) +
         ",\n  \"check_max\": " + object_of(check_max) +
         ",\n  \"meets_min\": " + flag(meets_min) +
         ",\n  \"meets_max\": " + flag(meets_max) +
         ",\n  \"meets_all\": " + flag(meets_min && meets_max) + "\n}\n\n";
}

std::string unknown_report(const std::optional<Triple>& check_min = {},
                           const std::optional<Triple>& check_max = {}) {
  return report("\"unknown\"", std::nullopt, check_min, check_max, true, true);
}

class EndToEnd : public testing::Test {
 protected:
  // A `moon` that prints `banner` exactly and succeeds.
  void moon_prints(const std::string& banner) {
    const auto file = bin_.write("banner", banner);
    moon_runs("exec '" + testing_support::tool_path("cat") + "' '" +
              file.string() + "'");
  }

  // A `moon` whose shell script body is `body`.
  void moon_runs(const std::string& body) {
    bin_.write("moon", "#!/bin/sh\n" + body + "\n", true);
  }

  void set(const std::string& assignment) { extra_env_.push_back(assignment); }

  static std::vector<std::string> command() {
    return testing_support::command_for(MVC_EXECUTABLE);
  }

  static bool wrapped() { return testing_support::under_wrapper(); }

  RunResult run(const std::vector<std::string>& args = {},
                const testing_support::RunOptions& options = {}) {
    std::vector<std::string> argv = command();
    argv.insert(argv.end(), args.begin(), args.end());
    return run_argv(argv, options);
  }

  // Runs the check from a shell that first runs `setup`, as a caller's
  // script or supervisor would start it.
  RunResult run_after(const std::string& setup,
                      const testing_support::RunOptions& options = {}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", setup + " && exec \"$@\"",
                                     "sh"};
    const std::vector<std::string> check = command();
    argv.insert(argv.end(), check.begin(), check.end());
    return run_argv(argv, options);
  }

  // Shell commands that leave the shell in a folder that no longer exists.
  static std::string leave_a_deleted_folder() {
    return "'" + testing_support::tool_path("mkdir") +
           "' gone && cd gone && '" + testing_support::tool_path("rmdir") +
           "' ../gone";
  }

  RunResult run_argv(const std::vector<std::string>& argv,
                     const testing_support::RunOptions& options) {
    std::vector<std::string> env{"PATH=" + bin_.path().string()};
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    return testing_support::run_process(argv, env, options);
  }

  // Runs the check and expects `expected` on standard output, nothing on
  // standard error and the exit status that the report's flags call for.
  void expect_report(const std::string& expected) {
    expect_report_of(run(), expected);
  }

  void expect_report_of(const RunResult& result, const std::string& expected) {
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    ASSERT_TRUE(testing_support::is_well_formed_utf8(result.out));
    const nlohmann::json parsed = nlohmann::json::parse(result.out);
    ASSERT_EQ(parsed.size(), 7U);
    EXPECT_EQ(parsed.at("meets_all").get<bool>(),
              parsed.at("meets_min").get<bool>() &&
                  parsed.at("meets_max").get<bool>());
    EXPECT_EQ(result.exit_status, parsed.at("meets_all").get<bool>() ? 0 : 1);
    expect_valid_report(result.out);
  }

  // Checks `report` against the published report schema, with a real
  // validator.
  void expect_valid_report(const std::string& report) {
    const auto file = bin_.write("report.json", report);
    const RunResult validation = testing_support::run_process(
        {MVC_PYTHON, MVC_VALIDATE_REPORT, MVC_REPORT_SCHEMA}, {},
        {.input_path = file.string()});
    EXPECT_EQ(validation.exit_status, 0) << validation.out << validation.err;
  }

  ScratchDir bin_;
  std::vector<std::string> extra_env_;
};

TEST_F(EndToEnd, ReportsVersionAndLowerBound) {
  moon_prints("tool 1.2.3\n");
  set("MOONBIT_CHECK_MIN=1.0.0");
  expect_report(
      "{\n"
      "  \"moon_version\": \"tool 1.2.3\",\n"
      "  \"semver\": {\n"
      "    \"major\": 1,\n"
      "    \"minor\": 2,\n"
      "    \"patch\": 3\n"
      "  },\n"
      "  \"check_min\": {\n"
      "    \"major\": 1,\n"
      "    \"minor\": 0,\n"
      "    \"patch\": 0\n"
      "  },\n"
      "  \"check_max\": null,\n"
      "  \"meets_min\": true,\n"
      "  \"meets_max\": true,\n"
      "  \"meets_all\": true\n"
      "}\n"
      "\n");
}

TEST_F(EndToEnd, NoMoonOnPathIsUnknownAndStillShowsBounds) {
  set("MOONBIT_CHECK_MIN=9.0.0");
  set("MOONBIT_CHECK_MAX=0.0.1");
  expect_report(unknown_report(Triple{9, 0, 0}, Triple{0, 0, 1}));
}

TEST_F(EndToEnd, FailedProbesAreUnknownWhateverTheBounds) {
  const char* const bodies[] = {
      "printf '1.2.3\\n'; exit 1",
      "printf '1.2.3\\n'; kill -KILL $$",
      "printf '1.2.3\\n'; kill -SEGV $$",
      "exit 0",
      "printf ' \\r\\n\\t\\n'",
      "echo 'moon: unknown flag' >&2; exit 2",
  };
  set("MOONBIT_CHECK_MIN=2.0.0");
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    moon_runs(body);
    expect_report(unknown_report(Triple{2, 0, 0}));
  }
}

TEST_F(EndToEnd, MoonIsAskedForExactlyItsVersionWithItsErrorsDiscarded) {
  // What moon writes to its own standard error is thrown away by the command
  // line itself, and any other argument list gets no version.
  moon_runs(
      "echo 'moon: checking' >&2\n"
      "if [ \"$#\" -eq 1 ] && [ \"$1\" = --version ]; then\n"
      "  echo 'moon 1.2.3'\n"
      "else\n"
      "  echo \"moon: unexpected arguments: $*\"\n"
      "fi");
  expect_report(report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
}

TEST_F(EndToEnd, MoonThatIsNotExecutableIsUnknown) {
  bin_.write("moon", "#!/bin/sh\necho 1.2.3\n", false);
  expect_report(unknown_report());
}

TEST_F(EndToEnd, MoonThatPrintsWithoutEndIsUnknownInBoundedMemory) {
  moon_runs("exec '" + testing_support::tool_path("yes") + "' 1.2.3");
  expect_report(unknown_report());
  if (!wrapped()) {
    // The capture stops at 16 MiB; its buffer is the bulk of the memory.
    EXPECT_LT(run().max_rss_kib, 128 * 1024);
  }
}

TEST_F(EndToEnd, MoonThatPrintsWithoutEndIgnoringBrokenPipesIsUnknown) {
  // A command that outlives the closed pipe still ends with the shell, whose
  // status is then not 0.
  moon_runs("trap '' PIPE; exec '" + testing_support::tool_path("yes") +
            "' 1.2.3");
  expect_report(unknown_report());
}

TEST_F(EndToEnd, CallerThatIgnoresSigpipeStillEndsMoonPastTheCaptureLimit) {
  // A moon that prints on after a failed write, as a shell loop does: only
  // SIGPIPE stops it, which the caller's own disposition must not take away.
  moon_runs(
      "s=1.2.3; i=0\n"
      "while [ $i -lt 16 ]; do s=$s$s; i=$((i + 1)); done\n"
      "while :; do echo \"$s\"; done");
  set("MOONBIT_CHECK_MAX=1.0.0");
  const RunResult result = run_after("trap '' PIPE");
  ASSERT_FALSE(result.timed_out) << "the check waited for moon for ever";
  expect_report_of(result, unknown_report(std::nullopt, Triple{1, 0, 0}));
}

TEST_F(EndToEnd, MoonReadsNothingOfTheCallersInput) {
  // In a `while read` loop moon would eat the loop's lines, and on a
  // terminal a moon that prompts would wait for the user.
  moon_runs("read line; echo \"moon 1.2.3 $line\"");
  const auto input = bin_.write("input", "line one\nline two\n");
  expect_report_of(
      run({}, {.input_path = input.string()}),
      report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
}

TEST_F(EndToEnd, MoonHoldsNoneOfTheCallersDescriptors) {
  // Its standard input and error are /dev/null, its output the probe's
  // pipe, and nothing else is open in it but its own script (and, for a
  // moment, the folder that the shell lists).
  moon_runs(
      "echo 1.2.3\n"
      "for fd in /proc/$$/fd/*; do '" +
      testing_support::tool_path("readlink") + "' \"$fd\" || :; done");
  const auto input = bin_.write("input", "line one\n");
  const RunResult result = run({}, {.input_path = input.string()});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  const std::string version =
      nlohmann::json::parse(result.out).at("moon_version").get<std::string>();
  std::istringstream lines(version);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "1.2.3");
  int pipes = 0;
  while (std::getline(lines, line)) {
    pipes += line.starts_with("pipe:") ? 1 : 0;
    EXPECT_TRUE(line == "/dev/null" || line.starts_with("pipe:") ||
                line.ends_with("/moon"))
        << line << " in\n"
        << version;
  }
  EXPECT_EQ(pipes, 1) << version;
}

TEST_F(EndToEnd, ShellStartedInADeletedFolderStaysSilent) {
  // The shell's own complaint about its folder would reach a caller that
  // merges standard error into the report.
  if (wrapped()) {
    GTEST_SKIP() << "the wrapper starts the shell its own way";
  }
  moon_prints("moon 1.2.3\n");
  expect_report_of(
      run_after("cd '" + bin_.path().string() + "' && " +
                leave_a_deleted_folder()),
      report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
}

TEST_F(EndToEnd, BashAsTheShellStaysSilentWhateverItIsTold) {
  // Where /bin/sh is bash, its settings come from the environment: a
  // locale that is not installed, tracing, a deleted folder. A mount
  // namespace of its own puts bash in the place of /bin/sh.
  if (wrapped()) {
    GTEST_SKIP() << "the wrapper starts the shell its own way";
  }
  const std::string bash = testing_support::tool_path("bash");
  const std::string unshare = testing_support::tool_path("unshare");
  const std::string mount = testing_support::tool_path("mount");
  moon_prints("moon 1.2.3\n");
  set("LC_ALL=xx_XX.UTF-8");
  set("SHELLOPTS=xtrace");
  set("PERL_BADLANG=0");  // the caller that ignores SIGCHLD is perl
  const RunResult result = run_after(
      "{ '" + unshare + "' --mount /bin/sh -c : || exit 77; } && exec '" +
      unshare +
      "' --mount /bin/sh -c '\"$0\" --bind \"$1\" /bin/sh || exit 77; " +
      "cd \"$2\" && " + leave_a_deleted_folder() + " && shift 2 && " +
      "exec \"$@\"' '" + mount + "' '" + bash + "' '" + bin_.path().string() +
      "' \"$@\"");
  if (result.exited && result.exit_status == 77) {
    GTEST_SKIP() << "no private mount namespace here: " << result.err;
  }
  EXPECT_EQ(result.out,
            report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

struct BoundsCase {
  const char* name;
  std::vector<std::string> env;
  std::optional<Triple> check_min;
  std::optional<Triple> check_max;
  bool meets_min;
  bool meets_max;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class EndToEndBounds : public EndToEnd,
                       public testing::WithParamInterface<BoundsCase> {};

TEST_P(EndToEndBounds, ReportsAndExits) {
  const BoundsCase& c = GetParam();
  moon_prints("moon 1.2.3 (2024-06-01)\n");
  for (const std::string& assignment : c.env) {
    set(assignment);
  }
  expect_report(report("\"moon 1.2.3 (2024-06-01)\"", Triple{1, 2, 3},
                       c.check_min, c.check_max, c.meets_min, c.meets_max));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndBounds,
    testing::Values(
        BoundsCase{"Unset", {}, std::nullopt, std::nullopt, true, true},
        BoundsCase{"EqualToBothIsInside",
                   {"MOONBIT_CHECK_MIN=1.2.3", "MOONBIT_CHECK_MAX=1.2.3"},
                   Triple{1, 2, 3},
                   Triple{1, 2, 3},
                   true,
                   true},
        BoundsCase{"AboveTheUpperBound",
                   {"MOONBIT_CHECK_MAX=1.2.2"},
                   std::nullopt,
                   Triple{1, 2, 2},
                   true,
                   false},
        BoundsCase{"BelowTheLowerBound",
                   {"MOONBIT_CHECK_MIN=1.10.0"},
                   Triple{1, 10, 0},
                   std::nullopt,
                   false,
                   true},
        BoundsCase{"LowerAboveUpper",
                   {"MOONBIT_CHECK_MIN=2.0.0", "MOONBIT_CHECK_MAX=1.0.0"},
                   Triple{2, 0, 0},
                   Triple{1, 0, 0},
                   false,
                   false},
        BoundsCase{"EmptyIsUnset",
                   {"MOONBIT_CHECK_MIN=", "MOONBIT_CHECK_MAX="},
                   std::nullopt,
                   std::nullopt,
                   true,
                   true},
        BoundsCase{"UnparseableIsUnset",
                   {"MOONBIT_CHECK_MIN=latest", "MOONBIT_CHECK_MAX=1.2"},
                   std::nullopt,
                   std::nullopt,
                   true,
                   true},
        BoundsCase{
            "FreeFormBounds",
            {"MOONBIT_CHECK_MIN= v1.2.3-rc1 ", "MOONBIT_CHECK_MAX=moon 1.2.2"},
            Triple{1, 2, 3},
            Triple{1, 2, 2},
            true,
            false},
        BoundsCase{"WrappedBoundOrdersBelowZero",
                   {"MOONBIT_CHECK_MIN=4294967295.0.0"},
                   Triple{-1, 0, 0},
                   std::nullopt,
                   true,
                   true}),
    [](const testing::TestParamInfo<BoundsCase>& info) {
      return std::string(info.param.name);
    });

struct BannerCase {
  const char* name;
  std::string banner;
  std::string version_json;
  std::optional<Triple> semver;
};

void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class EndToEndBanner : public EndToEnd,
                       public testing::WithParamInterface<BannerCase> {};

TEST_P(EndToEndBanner, IsTrimmedEscapedAndParsed) {
  const BannerCase& c = GetParam();
  moon_prints(c.banner);
  expect_report(report(c.version_json, c.semver, {}, {}, true, true));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndBanner,
    testing::Values(
        BannerCase{"Plain", "1.2.3", "\"1.2.3\"", Triple{1, 2, 3}},
        BannerCase{"OneByte", "7", "\"7\"", std::nullopt},
        // fgets fills all but the last two bytes of its buffer.
        BannerCase{"LastPieceOf1022BytesWithoutALineFeed",
                   "1.2.3 " + std::string(1016, 'x'),
                   "\"1.2.3 " + std::string(1016, 'x') + "\"", Triple{1, 2, 3}},
        BannerCase{"LeadingAndTrailingBlanks", "\n\t \r 1.2.3 \t\r\n\n",
                   "\"1.2.3\"", Triple{1, 2, 3}},
        BannerCase{"SeveralLines", "moon 0.1.2\r\n\tcore 9.9.9\nok\n",
                   "\"moon 0.1.2\\r\\n\\tcore 9.9.9\\nok\"", Triple{0, 1, 2}},
        // Only line feed, carriage return, space and tab are trimmed.
        BannerCase{"VerticalTabAndFormFeedStay", "\v1.2.3\f\v\n",
                   "\"\\u000b1.2.3\\u000c\\u000b\"", Triple{1, 2, 3}},
        BannerCase{"QuoteAndBackslash", "say \"1.2.3\" \\ ok",
                   "\"say \\\"1.2.3\\\" \\\\ ok\"", Triple{1, 2, 3}},
        // The first digit is the colour's, so the parse stops there.
        BannerCase{"ColourEscapes", "\x1b[1mmoon\x1b[0m 1.2.3\x7f",
                   "\"\\u001b[1mmoon\\u001b[0m 1.2.3\x7f\"", std::nullopt},
        BannerCase{"EveryControlUnit",
                   "\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x1f",
                   "\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\u0008"
                   "\\u000b\\u000c\\u000e\\u000f\\u0010\\u001f\"",
                   std::nullopt},
        BannerCase{"OverlongZeroBecomesEscapedZero", "1.2.3\xC0\x80",
                   "\"1.2.3\\u0000\"", Triple{1, 2, 3}},
        BannerCase{"NonAscii",
                   "moon \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99 2.0.0",
                   "\"moon \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x99 2.0.0\"",
                   Triple{2, 0, 0}},
        BannerCase{"CutShortSequenceAtTheEnd", "1.2.3 \xE2\x82",
                   "\"1.2.3 \xEF\xBF\xBD\"", Triple{1, 2, 3}},
        BannerCase{"MostNegativeComponent", "2147483648.4294967295.0",
                   "\"2147483648.4294967295.0\"", Triple{-2147483648LL, -1, 0}},
        BannerCase{"LeadingZeros", "v01.002.0003", "\"v01.002.0003\"",
                   Triple{1, 2, 3}},
        BannerCase{"NoTriple", "moon nightly", "\"moon nightly\"",
                   std::nullopt},
        BannerCase{"AnchoredAtTheFirstDigit", "build 2024 version 1.2.3",
                   "\"build 2024 version 1.2.3\"", std::nullopt},
        BannerCase{"ZeroByteCutsItsPiece", std::string("1.2\0junk\n.9\n", 12),
                   "\"1.2.9\"", Triple{1, 2, 9}},
        BannerCase{"ZeroByteAtAPieceBoundary",
                   std::string(1023, 'a') + std::string("\0b\nc 1.2.3", 10),
                   "\"" + std::string(1023, 'a') + "c 1.2.3\"",
                   Triple{1, 2, 3}},
        // The zero byte ends the first 1023-byte piece, so the bytes after
        // it start a piece of their own and are kept.
        BannerCase{"ZeroByteJustBeforeAPieceBoundary",
                   std::string(1022, 'a') + std::string("\0bb\n1.2.3", 9),
                   "\"" + std::string(1022, 'a') + "bb\\n1.2.3\"",
                   Triple{1, 2, 3}},
        BannerCase{"ZeroByteJustAfterAPieceBoundary",
                   std::string(1024, 'a') + std::string("\0b\n1.2.3", 8),
                   "\"" + std::string(1024, 'a') + "1.2.3\"", Triple{1, 2, 3}},
        BannerCase{"LineLongerThanTheFirstBuffer",
                   "moon 1.2.3 " + std::string(5000, 'x') + "\n",
                   "\"moon 1.2.3 " + std::string(5000, 'x') + "\"",
                   Triple{1, 2, 3}},
        BannerCase{"ManyLines",
                   [] {
                     std::string lines;
                     for (int i = 0; i < 20000; ++i) {
                       lines += "line " + std::to_string(i) + "\n";
                     }
                     return "0.0.1\n" + lines;
                   }(),
                   [] {
                     std::string lines;
                     for (int i = 0; i < 20000; ++i) {
                       lines += "\\nline " + std::to_string(i);
                     }
                     return "\"0.0.1" + lines + "\"";
                   }(),
                   Triple{0, 0, 1}}),
    [](const testing::TestParamInfo<BannerCase>& info) {
      return std::string(info.param.name);
    });

struct IllFormedCase {
  const char* name;
  std::string banner;
  std::string version_json;
};

void PrintTo(const IllFormedCase& c, std::ostream* os) { *os << c.name; }

class EndToEndIllFormed : public EndToEnd,
                          public testing::WithParamInterface<IllFormedCase> {};

// Whatever bytes the banner holds, the report is well-formed UTF-8: a
// surrogate that is not part of a pair becomes U+FFFD, and the version is
// read as before.
TEST_P(EndToEndIllFormed, ReportIsWellFormedUtf8) {
  const IllFormedCase& c = GetParam();
  moon_prints(c.banner);
  expect_report(report(c.version_json, Triple{1, 2, 3}, {}, {}, true, true));
}

// `count` replacement characters, U+FFFD, in UTF-8.
std::string replacements(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "\xEF\xBF\xBD";
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndIllFormed,
    testing::Values(
        IllFormedCase{
            "EncodedSurrogates", "\xED\xA0\x80 1.2.3 \xED\xBF\xBF\n",
            "\"" + replacements(1) + " 1.2.3 " + replacements(1) + "\""},
        // Two encoded halves in a row decode to a well-formed pair.
        IllFormedCase{"EncodedHalvesOfAPair", "1.2.3 \xED\xA0\x80\xED\xB0\x80",
                      "\"1.2.3 \xF0\x90\x80\x80\""},
        IllFormedCase{"LowBeforeHigh", "1.2.3 \xED\xB0\x80\xED\xA0\x80",
                      "\"1.2.3 " + replacements(2) + "\""},
        IllFormedCase{"HighBeforeHigh", "1.2.3 \xED\xA0\x80\xED\xA0\x80",
                      "\"1.2.3 " + replacements(2) + "\""},
        IllFormedCase{"LeadBytesF5ToFF",
                      "1.2.3 \xF5\x80\x80\x80\xFF\xBF\xBF\xBF",
                      "\"1.2.3 " + replacements(4) + "\""},
        IllFormedCase{"AboveUnicode", "1.2.3 \xF4\x90\x80\x80",
                      "\"1.2.3 " + replacements(2) + "\""},
        // Lead bytes F8 to FF count their low three bits, as F0 to F7 do.
        IllFormedCase{"LeadF8GivesItsLowBits", "1.2.3 \xF8\x80\x80\x80",
                      "\"1.2.3 \\u0000\""},
        IllFormedCase{"StrayContinuationBytes", "\x80\x41 1.2.3",
                      "\"\\u0001 1.2.3\""}),
    [](const testing::TestParamInfo<IllFormedCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(EndToEnd, ArgumentsChangeNothing) {
  moon_prints("1.2.3\n");
  set("MOONBIT_CHECK_MAX=1.0.0");
  const std::string expected =
      report("\"1.2.3\"", Triple{1, 2, 3}, {}, Triple{1, 0, 0}, true, false);
  const std::vector<std::vector<std::string>> argument_lists = {
      {"--help"},
      {"-h"},
      {"--version"},
      {""},
      {"-"},
      {"--", "x"},
      {"\xC3\xA9", "\xFF"},
      std::vector<std::string>(300, "arg")};
  for (const auto& args : argument_lists) {
    const RunResult result = run(args);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 1);
  }
}

// The most output the check reads from moon: 16 MiB.
constexpr std::size_t kCaptureLimit = 16'777'216;

TEST_F(EndToEnd, OutputAtTheCaptureLimitIsKept) {
  const std::size_t limit = kCaptureLimit;
  moon_prints("1.2.3 " + std::string(limit - 6, 'x'));
  const RunResult result = run();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  const nlohmann::json parsed = nlohmann::json::parse(result.out);
  EXPECT_EQ(parsed.at("moon_version").get<std::string>().size(), limit);
  EXPECT_EQ(parsed.at("semver").at("patch"), 3);
}

TEST_F(EndToEnd, OutputPastTheCaptureLimitIsUnknown) {
  moon_prints("1.2.3 " + std::string(kCaptureLimit - 5, 'x'));
  expect_report(unknown_report());
}

TEST_F(EndToEnd, ZeroBytesCountAgainstTheCaptureLimit) {
  // Zero bytes cut their piece of the output, but are read all the same.
  const std::string version = "\nmoon 1.2.3\n";
  moon_prints(std::string(kCaptureLimit - version.size(), '\0') + version);
  expect_report(report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
  moon_prints(std::string(kCaptureLimit + 1 - version.size(), '\0') + version);
  expect_report(unknown_report());
}

TEST_F(EndToEnd, MoonThatPrintsEndlessZeroBytesIsUnknown) {
  moon_runs("exec '" + testing_support::tool_path("cat") + "' /dev/zero");
  set("MOONBIT_CHECK_MAX=1.0.0");
  expect_report(unknown_report(std::nullopt, Triple{1, 0, 0}));
}

TEST_F(EndToEnd, CallerThatIgnoresSigchldStillGetsTheVersionChecked) {
  // The kernel would reap the shell before its status could be read.
  moon_prints("moon 1.2.3\n");
  set("MOONBIT_CHECK_MAX=1.0.0");
  expect_report_of(run_argv(testing_support::ignoring_sigchld(command()), {}),
                   report("\"moon 1.2.3\"", Triple{1, 2, 3}, {},
                          Triple{1, 0, 0}, true, false));
}

// The ordinal, among all the read calls the check makes, of the second read
// from the pipe of the probe, as strace saw them in `log`.
int second_pipe_read(const std::string& log) {
  std::istringstream lines(log);
  const std::regex pipe(R"(^pipe2?\(\[(\d+), \d+\])");
  std::string pipe_fd;
  int reads = 0;
  int pipe_reads = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (pipe_fd.empty() && std::regex_search(line, match, pipe)) {
      pipe_fd = match[1];
    } else if (line.starts_with("read(")) {
      ++reads;
      if (!pipe_fd.empty() && line.starts_with("read(" + pipe_fd + ",") &&
          ++pipe_reads == 2) {
        return reads;
      }
    }
  }
  return -1;
}

TEST_F(EndToEnd, ReadErrorOnTheProbeGivesNoVersion) {
#ifndef MVC_STRACE
  GTEST_SKIP() << "strace is not installed: a read error cannot be injected";
#else
  if (wrapped()) {
    GTEST_SKIP() << "strace cannot trace through the wrapper";
  }
  // moon prints its version, then more; the second read of its output
  // fails, so what was read is only part of what moon said.
  moon_runs(
      "trap '' PIPE\n"
      "echo 'moon 1.2.3'\n"
      "sleep 0.3\n"
      "echo 'moon 1.2.4 and more' 2>/dev/null\n"
      "exit 0");
  set("MOONBIT_CHECK_MAX=1.0.0");
  if (testing_support::under_address_sanitizer()) {
    set("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run traced
  }
  const std::vector<std::string> check = command();
  const std::string log = bin_.path().string() + "/strace.log";
  std::vector<std::string> traced = {
      MVC_STRACE, "-qq",        "-o", log, "-e", "trace=pipe,pipe2,read",
      "-e",       "signal=none"};
  traced.insert(traced.end(), check.begin(), check.end());
  const RunResult plain = run_argv(traced, {});
  ASSERT_EQ(plain.exit_status, 1) << plain.out << plain.err;
  std::ifstream stream(log);
  const std::string calls((std::istreambuf_iterator<char>(stream)),
                          std::istreambuf_iterator<char>());
  const int target = second_pipe_read(calls);
  ASSERT_GT(target, 0) << calls;

  std::vector<std::string> failing = {
      MVC_STRACE, "-qq",
      "-o",       "/dev/null",
      "-e",       "trace=read",
      "-e",       "inject=read:error=EIO:when=" + std::to_string(target)};
  failing.insert(failing.end(), check.begin(), check.end());
  expect_report_of(run_argv(failing, {}),
                   unknown_report(std::nullopt, Triple{1, 0, 0}));
#endif
}

TEST_F(EndToEnd, NeverEndsSilentlyUnderAnAddressSpaceLimit) {
  if (testing_support::under_address_sanitizer() || wrapped() ||
      testing_support::under_emulator()) {
    GTEST_SKIP() << "the sanitizer, the wrapper or the emulator needs more "
                    "address space than these limits";
  }
  // The check, with its address space limited to `mib` MiB.
  const auto limited_to = [this](int mib) {
    return run_after("ulimit -v " + std::to_string(mib * 1024));
  };
  const std::string short_banner = "moon 1.2.3\n";
  const std::string long_banner = "moon 1.2.3 " + std::string(8 << 20, 'x');
  for (const std::string* banner : {&short_banner, &long_banner}) {
    moon_prints(*banner);
    for (const int mib : {40, 48, 64, 128, 256}) {
      SCOPED_TRACE(std::to_string(mib) + " MiB, banner of " +
                   std::to_string(banner->size()) + " bytes");
      const RunResult result = limited_to(mib);
      if (result.exited) {
        // A report, whole, or none at all.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(nlohmann::json::accept(result.out)) << result.out;
      } else {
        EXPECT_EQ(result.signal, SIGABRT);
        EXPECT_TRUE(result.out.ends_with("out of memory\n"));
        EXPECT_TRUE(result.err.starts_with("PanicError\n")) << result.err;
      }
    }
  }
  // The short banner is reported whole at every one of these limits.
  moon_prints(short_banner);
  for (const int mib : {40, 256}) {
    expect_report_of(limited_to(mib), report("\"moon 1.2.3\"", Triple{1, 2, 3},
                                             {}, {}, true, true));
  }
}

TEST_F(EndToEnd, EveryEndUnderATightAddressSpaceLimitIsADocumentedOne) {
  if (testing_support::under_address_sanitizer() || wrapped() ||
      testing_support::under_emulator()) {
    GTEST_SKIP() << "the sanitizer, the wrapper or the emulator needs more "
                    "address space than these limits";
  }
  moon_prints("moon 1.2.3\n");
  for (int kib = 4 * 1024; kib <= 44 * 1024; kib += 512) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    // The limit is the check's alone, not that of whatever starts it.
    std::vector<std::string> argv = testing_support::command_for("/bin/sh");
    argv.insert(argv.end(),
                {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\"",
                 MVC_EXECUTABLE});
    const RunResult result = run_argv(argv, {});
    if (testing_support::loader_could_not_start(result)) {
      continue;
    }
    if (result.exited) {
      // A whole report: the version, or "unknown" where the shell could not
      // be started or the capture could not be had.
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(result.out == report("\"moon 1.2.3\"", Triple{1, 2, 3}, {},
                                       {}, true, true) ||
                  result.out == unknown_report())
          << result.out;
    } else if (result.signal == SIGABRT) {
      EXPECT_EQ(result.out, "out of memory\n");
      EXPECT_TRUE(result.err.starts_with("PanicError\n")) << result.err;
    } else {
      // The allocator's own fault, which the README and the manual page
      // name with its range: the static executable's while the C library
      // starts, mimalloc 3's when it could not map its page map.
      EXPECT_EQ(result.signal, SIGSEGV);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
      EXPECT_LT(kib, MVC_SILENT_FAULT_BELOW_KIB)
          << "killed by SIGSEGV where nothing says it can be";
    }
  }
}

class EndToEndOutOfMemory : public EndToEnd {
 protected:
  void SetUp() override {
#ifndef MVC_FAIL_ALLOCATION
    GTEST_SKIP() << "no allocation can be made to fail in this build";
#else
    if (wrapped()) {
      GTEST_SKIP() << "the wrapper owns the allocator";
    }
    // LD_PRELOAD splits its list at spaces, which the build folder may
    // hold: the shim is preloaded from a copy in the scratch folder.
    const auto shim = bin_.path() / "fail_allocation.so";
    std::filesystem::copy_file(MVC_FAIL_ALLOCATION, shim);
    set("LD_PRELOAD=" + shim.string());
#endif
  }

  // Makes the allocation of exactly `size` bytes fail.
  void fail_allocation_of(std::size_t size) {
    set("MVC_FAIL_ALLOCATION_SIZE=" + std::to_string(size));
  }

  // Expects the run to end on a fatal error that says what ran out, whose
  // listing starts at `function` in `file`, with `caller` next.
  void expect_out_of_memory_at(const std::string& function,
                               const std::string& file,
                               const std::string& caller) {
    const RunResult result = run();
    EXPECT_FALSE(result.exited) << result.out;
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_EQ(result.out, "out of memory\n");
    std::istringstream lines(result.err);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "PanicError");
    std::getline(lines, line);
    EXPECT_NE(line.find(function), std::string::npos) << result.err;
    EXPECT_NE(line.find(" (" + file + ":"), std::string::npos) << result.err;
    std::getline(lines, line);
    EXPECT_NE(line.find(caller), std::string::npos) << result.err;
  }
};

struct FatalAllocationCase {
  const char* name;
  std::string banner;
  std::vector<std::string> env;
  std::size_t failing_size;
  // Where the listing starts, and the frame after it.
  const char* function;
  const char* file;
  const char* caller;
};

void PrintTo(const FatalAllocationCase& c, std::ostream* os) { *os << c.name; }

class EndToEndFatalAllocation
    : public EndToEndOutOfMemory,
      public testing::WithParamInterface<FatalAllocationCase> {};

// Going on without these allocations would give a wrong answer: a bound
// taken for no bound lets 1.2.3 pass a bound of 1.0.0, and a text that did
// not widen would be written past its end.
TEST_P(EndToEndFatalAllocation, ListingStartsAtTheAllocationThatFailed) {
  const FatalAllocationCase& c = GetParam();
  moon_prints(c.banner);
  for (const std::string& assignment : c.env) {
    set(assignment);
  }
  fail_allocation_of(c.failing_size);
  expect_out_of_memory_at(c.function, c.file, c.caller);
}

std::string long_bound() { return "1.0.0" + std::string(69995, ' '); }
std::string wide_banner() {
  return "moon 1.2.3 " + std::string(1000, 'x') + "\u20AC";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndFatalAllocation,
    testing::Values(
        FatalAllocationCase{"BoundValue",
                            "moon 1.2.3\n",
                            {"MOONBIT_CHECK_MAX=" + long_bound()},
                            long_bound().size(),
                            "korrin_probe_ffi_getenv",
                            "probe/probe.cc",
                            "make_report"},
        // The name of the variable, with its terminating zero byte.
        FatalAllocationCase{"BoundName",
                            "moon 1.2.3\n",
                            {"MOONBIT_CHECK_MAX=1.0.0"},
                            std::string("MOONBIT_CHECK_MIN").size() + 1,
                            "korrin_probe_ffi_getenv",
                            "probe/probe.cc",
                            "make_report"},
        // The report's builder: the escaped version and room for the rest.
        FatalAllocationCase{"ReportBuilder",
                            "moon 1.2.3\n",
                            {},
                            std::string("\"moon 1.2.3\"").size() + 512,
                            "TextBuilder::TextBuilder",
                            "base/text.cc",
                            "report_to_json"},
        // The decoded banner, one byte a unit until the euro sign needs
        // two.
        FatalAllocationCase{"Widening",
                            wide_banner(),
                            {},
                            2 * (wide_banner().size() - 2),
                            "TextBuilder::widen",
                            "base/text.cc",
                            "TextBuilder::push"}),
    [](const testing::TestParamInfo<FatalAllocationCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(EndToEndOutOfMemory, ProbeThatCannotBeMadeIsUnknown) {
  set("MOONBIT_CHECK_MAX=1.0.0");
  const struct {
    std::string banner;
    std::size_t failing_size;
  } cases[] = {
      // The capture's second buffer.
      {"moon 1.2.3 " + std::string(5000, 'x') + "\n", 8192},
      // The command line, with its terminating zero byte: no process is
      // started.
      {"moon 1.2.3\n", std::string("moon --version 2>/dev/null").size() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing_size);
    moon_prints(c.banner);
    fail_allocation_of(c.failing_size);
    expect_report(unknown_report(std::nullopt, Triple{1, 0, 0}));
    extra_env_.pop_back();
  }
}

struct UnwritableCase {
  const char* name;
  testing_support::Sink out;
  const char* reason;
  // One more than the stream's buffer there: a report of a multiple of
  // this length leaves the buffer empty just as its last write fails, so
  // only the stream's error flag tells of the loss.
  std::size_t unlucky_length;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class EndToEndUnwritable : public EndToEnd,
                           public testing::WithParamInterface<UnwritableCase> {
 protected:
  // Runs the check with its standard output as the case says, and SIGPIPE
  // ignored, as some supervisors start their children.
  RunResult run_unwritable() {
    return run_after("trap '' PIPE", {.out = GetParam().out});
  }

  void expect_one_line_and_status_2() {
    const RunResult result = run_unwritable();
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, std::string("moon-version-check: cannot write the "
                                      "report: ") +
                              GetParam().reason + "\n");
  }
};

TEST_P(EndToEndUnwritable, LostReportGivesStatus2AndOneLine) {
  moon_prints("moon 1.2.3\n");
  expect_one_line_and_status_2();
}

TEST_P(EndToEndUnwritable, Status2TakesPrecedenceOverAnUnmetBound) {
  moon_prints("moon 1.2.3\n");
  set("MOONBIT_CHECK_MAX=1.0.0");
  expect_one_line_and_status_2();
}

TEST_P(EndToEndUnwritable, ReportLongerThanTheStreamBufferGivesOneLine) {
  moon_prints("moon 1.2.3 " + std::string(100000, 'x') + "\n");
  expect_one_line_and_status_2();
}

TEST_P(EndToEndUnwritable, ReportWhoseLastWriteFailsGivesOneLine) {
  const std::size_t fixed =
      report("\"moon 1.2.3 \"", Triple{1, 2, 3}, {}, {}, true, true).size();
  for (const std::size_t multiple : {1U, 2U, 3U, 25U}) {
    const std::size_t length = GetParam().unlucky_length * multiple;
    SCOPED_TRACE(length);
    moon_prints("moon 1.2.3 " + std::string(length - fixed, 'x') + "\n");
    expect_one_line_and_status_2();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndUnwritable,
    testing::Values(UnwritableCase{"FullDevice",
                                   testing_support::Sink::kDevFull,
                                   "No space left on device", 4097},
                    UnwritableCase{"Closed", testing_support::Sink::kClosed,
                                   "Bad file descriptor", 8193},
                    UnwritableCase{"PipeWithoutReader",
                                   testing_support::Sink::kPipeWithoutReader,
                                   "Broken pipe", 4097}),
    [](const testing::TestParamInfo<UnwritableCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(EndToEnd, ReportLostWhenStandardOutputClosesGivesStatus2) {
#ifndef MVC_STDOUT_CLOSE_FAILS
  GTEST_SKIP() << "no seccomp filter can be set in this build";
#else
  if (wrapped() || testing_support::under_emulator()) {
    GTEST_SKIP() << "the filter would reach the wrapper or the emulator";
  }
  // Every byte was written, but the file system refuses the close: the
  // report may not be on disk. moon is a shell builtin, which never closes
  // its output.
  moon_runs("echo 'moon 1.2.3'");
  std::vector<std::string> argv = {MVC_STDOUT_CLOSE_FAILS};
  const std::vector<std::string> check = command();
  argv.insert(argv.end(), check.begin(), check.end());
  const RunResult result = run_argv(argv, {});
  EXPECT_EQ(result.out,
            report("\"moon 1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));
  EXPECT_EQ(result.err,
            "moon-version-check: cannot write the report: Input/output "
            "error\n");
  EXPECT_EQ(result.exit_status, 2);
#endif
}

// A moon that says whether its standard input is closed, gives a line, or
// gives nothing, as /dev/null and an empty pipe do.
constexpr const char* kMoonSaysWhatItsInputIs =
    "if ! { : <&0; } 2>/dev/null; then input=closed\n"
    "elif read -r line; then input=\"read $line\"\n"
    "else input=empty; fi\n"
    "echo \"moon 1.2.3 ($input)\"";

struct NoDevNullCase {
  const char* name;
  // Run in a mount namespace of its own with `mount` and `mkdir` as $0 and
  // $1; /dev is hidden under a tmpfs.
  const char* setup;
  bool moon_runs;
};

void PrintTo(const NoDevNullCase& c, std::ostream* os) { *os << c.name; }

class EndToEndWithoutDevNull
    : public EndToEnd,
      public testing::WithParamInterface<NoDevNullCase> {};

// Without a /dev/null to give it, the shell still reads nothing of the
// caller's input and writes nothing on its error stream. Where the command
// line's own redirection cannot be made, moon does not run; where /dev is
// writable, the redirection creates /dev/null as a file and moon runs.
TEST_P(EndToEndWithoutDevNull, ShellReadsAndWritesNothingOfTheCallers) {
  const NoDevNullCase& c = GetParam();
  if (wrapped() || testing_support::under_emulator()) {
    GTEST_SKIP() << "the wrapper needs /dev, and the emulator would start "
                    "the shell that hides it";
  }
  moon_runs(kMoonSaysWhatItsInputIs);
  const std::string unshare = testing_support::tool_path("unshare");
  // Whatever starts the check (perl, for a caller that ignores SIGCHLD)
  // starts it from outside the namespace: perl itself needs /dev/null.
  std::vector<std::string> argv = testing_support::command_for("/bin/sh");
  argv.insert(argv.end(), {"-c",
                           "{ '" + unshare +
                               "' --mount /bin/sh -c : || exit 77; } && "
                               "exec '" +
                               unshare + "' --mount /bin/sh -c '" + c.setup +
                               " || exit 77; shift; exec \"$@\"' '" +
                               testing_support::tool_path("mount") + "' '" +
                               testing_support::tool_path("mkdir") + "' \"$0\"",
                           MVC_EXECUTABLE});
  const RunResult result = run_argv(
      argv, {.input_path = bin_.write("in", "the caller's input\n").string()});
  if (result.exited && result.exit_status == 77) {
    GTEST_SKIP() << "no private mount namespace here: " << result.err;
  }
  EXPECT_EQ(result.out, c.moon_runs
                            ? report("\"moon 1.2.3 (empty)\"", Triple{1, 2, 3},
                                     {}, {}, true, true)
                            : unknown_report());
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndWithoutDevNull,
    testing::Values(
        NoDevNullCase{"AFolder",
                      "\"$0\" -t tmpfs none /dev && \"$1\" /dev/null", false},
        NoDevNullCase{"MissingFromAReadOnlyDev",
                      "\"$0\" -t tmpfs -o ro none /dev", false},
        NoDevNullCase{"MissingFromAWritableDev", "\"$0\" -t tmpfs none /dev",
                      true},
        // Seven descriptors: the standard three, the two set aside, and
        // room for one pipe at a time.
        NoDevNullCase{"MissingWithRoomForOnePipe",
                      "\"$0\" -t tmpfs -o ro none /dev && ulimit -n 7", false}),
    [](const testing::TestParamInfo<NoDevNullCase>& info) {
      return std::string(info.param.name);
    });

struct ClosedDescriptorsCase {
  const char* name;
  bool input_closed;
  testing_support::Sink out;
  testing_support::Sink err;
  int exit_status;
  bool report_expected;
  const char* err_expected;
};

void PrintTo(const ClosedDescriptorsCase& c, std::ostream* os) {
  *os << c.name;
}

class EndToEndClosedDescriptors
    : public EndToEnd,
      public testing::WithParamInterface<ClosedDescriptorsCase> {};

// Whichever of its standard descriptors the caller left closed, the probe
// finds them as it left them: moon reads and writes none of the caller's,
// and nothing the check opens for it takes the place of a closed one.
TEST_P(EndToEndClosedDescriptors, GiveTheRightReportAndStatus) {
  const ClosedDescriptorsCase& c = GetParam();
  if (wrapped() && c.err == testing_support::Sink::kClosed) {
    GTEST_SKIP() << "the wrapper cannot start without standard error";
  }
  moon_runs(kMoonSaysWhatItsInputIs);
  set("MOONBIT_CHECK_MAX=1.0.0");
  const RunResult result = run(
      {}, {.input_path = c.input_closed ? "" : bin_.write("in", "x\n").string(),
           .out = c.out,
           .err = c.err});
  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.out, c.report_expected
                            ? report("\"moon 1.2.3 (empty)\"", Triple{1, 2, 3},
                                     {}, Triple{1, 0, 0}, true, false)
                            : "");
  EXPECT_EQ(result.err, c.err_expected);
}

using testing_support::Sink;
constexpr const char* kClosedOutput =
    "moon-version-check: cannot write the report: Bad file descriptor\n";

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEndClosedDescriptors,
    testing::Values(ClosedDescriptorsCase{"Input", true, Sink::kCapture,
                                          Sink::kCapture, 1, true, ""},
                    ClosedDescriptorsCase{"Error", false, Sink::kCapture,
                                          Sink::kClosed, 1, true, ""},
                    ClosedDescriptorsCase{"InputAndError", true, Sink::kCapture,
                                          Sink::kClosed, 1, true, ""},
                    ClosedDescriptorsCase{"Output", false, Sink::kClosed,
                                          Sink::kCapture, 2, false,
                                          kClosedOutput},
                    ClosedDescriptorsCase{"InputAndOutput", true, Sink::kClosed,
                                          Sink::kCapture, 2, false,
                                          kClosedOutput},
                    ClosedDescriptorsCase{"All", true, Sink::kClosed,
                                          Sink::kClosed, 2, false, ""}),
    [](const testing::TestParamInfo<ClosedDescriptorsCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(EndToEnd, ReaderThatGoesAwayEndsTheRunBySigpipe) {
  // SIGPIPE at its default ends the check like any other filter, silently.
  moon_prints("moon 1.2.3\n");
  const RunResult result =
      run({}, {.out = testing_support::Sink::kPipeWithoutReader});
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGPIPE);
  EXPECT_EQ(result.err, "");
}

TEST_F(EndToEnd, AllocatorDiagnosticsAppearOnlyWhenAskedFor) {
  if (!MVC_WITH_MIMALLOC || wrapped()) {
    GTEST_SKIP() << "mimalloc is not the allocator in this build";
  }
  moon_prints("1.2.3\n");
  set("MIMALLOC_VERBOSE=1");
  const RunResult verbose = run();
  EXPECT_NE(verbose.err.find("mimalloc"), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.out,
            report("\"1.2.3\"", Triple{1, 2, 3}, {}, {}, true, true));

  // The statistics come from the allocator's exit hook, which every ending
  // but a fatal error runs: status 0, 1 and 2 alike.
  extra_env_ = {"mimalloc_show_stats=1"};
  const RunResult stats = run();
  EXPECT_NE(stats.err.find("peak"), std::string::npos) << stats.err;
  EXPECT_EQ(stats.exit_status, 0);
  set("MOONBIT_CHECK_MAX=1.0.0");
  const RunResult unmet = run();
  EXPECT_NE(unmet.err.find("peak"), std::string::npos) << unmet.err;
  EXPECT_EQ(unmet.exit_status, 1);
  const RunResult unwritable =
      run({}, {.out = testing_support::Sink::kDevFull});
  EXPECT_NE(unwritable.err.find("peak"), std::string::npos) << unwritable.err;
  EXPECT_EQ(unwritable.exit_status, 2);
}

}  // namespace
}  // namespace mvc
