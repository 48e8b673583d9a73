#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

namespace mvc {

// A version triple. Components wrap modulo 2^32 when parsed, so any signed
// 32-bit value can occur.
struct SemVer {
  std::int32_t major;
  std::int32_t minor;
  std::int32_t patch;
};

// The result of one check. A flag whose comparison cannot be made is true.
struct VersionReport {
  Text moon_version;
  std::optional<SemVer> semver;
  std::optional<SemVer> check_min;
  std::optional<SemVer> check_max;
  bool meets_min;
  bool meets_max;
  bool meets_all;
};

// The code units that bound a digit and separate the components.
constexpr std::int32_t zero() { return 48; }
constexpr std::int32_t nine() { return 57; }
constexpr std::int32_t dot() { return 46; }

// The triple at the first decimal digit of `s`: digits, a full stop, digits
// or none, a full stop, digits or none. Absent when `s` has no digit or does
// not continue as a triple there; the parse is never retried further on.
[[nodiscard]] std::optional<SemVer> parse_semver(const Text& s);

// -1, 0 or 1 as `a` orders before, equal to or after `b`, component by
// component from major to patch.
[[nodiscard]] std::int32_t compare_semver(SemVer a, SemVer b);

// True for space, line feed, carriage return and tab, and nothing else.
[[nodiscard]] bool is_whitespace(char16_t ch);

// `s` without leading and trailing whitespace; `s` itself when it has none.
[[nodiscard]] Text trim(Text s);

// The trimmed output of "moon --version 2>/dev/null", or "unknown" when the
// probe gives nothing.
[[nodiscard]] Text detect_moon_version();

// Parses `moon_version`, reads the bounds from MOONBIT_CHECK_MIN and
// MOONBIT_CHECK_MAX and applies them, both inclusive.
[[nodiscard]] VersionReport make_report(Text moon_version);

// `s` as a JSON string, quotation marks included.
[[nodiscard]] Text json_escape(const Text& s);

// The JSON object of `v`, as it stands inside the report.
[[nodiscard]] Text semver_to_json(SemVer v);

// The report in its fixed layout, ending in a line feed.
[[nodiscard]] Text report_to_json(const VersionReport& report);

// Ends the process through the ordinary exit, so that standard output is
// flushed and the allocator's exit hook runs: with status 1 for an unmet
// bound, 2 for a report that could not be written.
[[noreturn]] void exit_process(std::int32_t code);
[[noreturn]] void raw_exit(std::int32_t status);

}  // namespace mvc
