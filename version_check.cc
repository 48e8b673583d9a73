#include "version_check.h"

#include <cstdlib>
#include <utility>

#include "base/unicode.h"
#include "probe/probe.h"

namespace mvc {
namespace {

// Room for everything in the report besides the escaped version text: the
// member names, punctuation and three objects with ten-digit components.
constexpr std::int64_t kReportFixedPartBound = 512;

bool is_digit(char16_t ch) { return zero() <= ch && ch <= nine(); }

// Accumulates the digit run at `i` in wrapping 32-bit arithmetic and moves
// `i` past it. An empty run is 0.
std::int32_t parse_component(const Text& s, std::uint32_t& i) {
  std::uint32_t value = 0;
  while (i < s.length() && is_digit(s.at(i))) {
    value = value * 10U + static_cast<std::uint32_t>(s.at(i) - zero());
    ++i;
  }
  return static_cast<std::int32_t>(value);
}

// Moves `i` past a full stop; false when there is none at `i`.
bool skip_dot(const Text& s, std::uint32_t& i) {
  if (i == s.length() || s.at(i) != dot()) {
    return false;
  }
  ++i;
  return true;
}

std::int32_t compare_component(std::int32_t a, std::int32_t b) {
  if (a == b) {
    return 0;
  }
  return a < b ? -1 : 1;
}

// A control unit that JSON does not allow unescaped and that has no short
// escape of its own.
bool needs_unicode_escape(char16_t unit) {
  return unit < 0x20 && unit != '\n' && unit != '\r' && unit != '\t';
}

// Nearly every unit of a version text stands for itself in JSON.
bool is_json_plain(char16_t unit) {
  return unit >= 0x20 && unit != '"' && unit != '\\' && !is_surrogate(unit);
}

// Whether the units at `i` are a high surrogate and the low one after it.
bool is_surrogate_pair_at(const Text& s, std::uint32_t i) {
  return is_high_surrogate(s.at(i)) && i + 1 < s.length() &&
         is_low_surrogate(s.at(i + 1));
}

std::int64_t json_escaped_length(const Text& s) {
  std::int64_t length = 2;
  for (std::uint32_t i = 0; i < s.length(); ++i) {
    const char16_t unit = s.at(i);
    // A surrogate stands as it is or becomes one replacement character.
    if (is_json_plain(unit) || is_surrogate(unit)) {
      length += 1;
    } else if (needs_unicode_escape(unit)) {
      length += 6;
    } else {
      length += 2;
    }
  }
  return length;
}

// Backslash, u, two zeros and two hex digits: six units, and the hottest
// path of a banner made of control characters.
void push_unicode_escape(TextBuilder& out, char16_t unit) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.push(u'\\');
  out.push(u'u');
  out.push(u'0');
  out.push(u'0');
  out.push(static_cast<unsigned char>(kHexDigits[unit >> 4]));
  out.push(static_cast<unsigned char>(kHexDigits[unit & 0xF]));
}

void push_json_escaped(TextBuilder& out, const Text& s) {
  out.push(u'"');
  for (std::uint32_t i = 0; i < s.length(); ++i) {
    const char16_t unit = s.at(i);
    if (is_json_plain(unit)) {
      out.push(unit);
      continue;
    }
    if (is_surrogate(unit)) {
      // This is where an unpaired surrogate becomes U+FFFD, and the only
      // place: only a well-formed pair has a UTF-8 form, and a strict
      // decoder makes the same of an ill-formed sequence, so every parser
      // reads the report. The version text itself, and the host encoder,
      // keep such a unit as it is.
      if (is_surrogate_pair_at(s, i)) {
        out.push(unit);
        ++i;
        out.push(s.at(i));
      } else {
        out.push(kReplacementCharacter);
      }
      continue;
    }
    switch (unit) {
      case u'"':
        out.push_ascii("\\\"");
        break;
      case u'\\':
        out.push_ascii("\\\\");
        break;
      case u'\n':
        out.push_ascii("\\n");
        break;
      case u'\r':
        out.push_ascii("\\r");
        break;
      case u'\t':
        out.push_ascii("\\t");
        break;
      default:
        push_unicode_escape(out, unit);
    }
  }
  out.push(u'"');
}

void push_component(TextBuilder& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  if (value < 0) {
    out.push(u'-');
    out.push_unsigned(0U - bits, 10);
  } else {
    out.push_unsigned(bits, 10);
  }
}

void push_semver_object(TextBuilder& out, SemVer v) {
  out.push_ascii("{\n    \"major\": ");
  push_component(out, v.major);
  out.push_ascii(",\n    \"minor\": ");
  push_component(out, v.minor);
  out.push_ascii(",\n    \"patch\": ");
  push_component(out, v.patch);
  out.push_ascii("\n  }");
}

void push_optional_semver(TextBuilder& out, const std::optional<SemVer>& v) {
  if (v) {
    push_semver_object(out, *v);
  } else {
    out.push_ascii("null");
  }
}

void push_flag(TextBuilder& out, bool flag) {
  out.push_ascii(flag ? "true" : "false");
}

}  // namespace

std::optional<SemVer> parse_semver(const Text& s) {
  std::uint32_t i = 0;
  while (i < s.length() && !is_digit(s.at(i))) {
    ++i;
  }
  if (i == s.length()) {
    return std::nullopt;
  }
  const std::int32_t major_val = parse_component(s, i);
  if (!skip_dot(s, i)) {
    return std::nullopt;
  }
  const std::int32_t minor_val = parse_component(s, i);
  if (!skip_dot(s, i)) {
    return std::nullopt;
  }
  const std::int32_t patch_val = parse_component(s, i);
  return SemVer{major_val, minor_val, patch_val};
}

std::int32_t compare_semver(SemVer a, SemVer b) {
  if (a.major != b.major) {
    return compare_component(a.major, b.major);
  }
  if (a.minor != b.minor) {
    return compare_component(a.minor, b.minor);
  }
  return compare_component(a.patch, b.patch);
}

bool is_whitespace(char16_t ch) { return is_blank(ch); }

Text trim(Text s) {
  const std::uint32_t len = s.length();
  std::uint32_t start = 0;
  while (start < len && is_whitespace(s.at(start))) {
    ++start;
  }
  std::uint32_t end = len;
  while (end > start && is_whitespace(s.at(end - 1))) {
    --end;
  }
  if (start == 0 && end == len) {
    return s;
  }
  return text_slice(s, start, end);
}

Text detect_moon_version() {
  std::optional<Text> output =
      korrin_probe_ffi_popen(text_from_ascii("moon --version 2>/dev/null"));
  if (!output) {
    return text_from_ascii("unknown");
  }
  return trim(std::move(*output));
}

VersionReport make_report(Text moon_version) {
  const std::optional<SemVer> semver = parse_semver(moon_version);
  const std::optional<Text> check_min_str =
      korrin_probe_ffi_getenv(text_from_ascii("MOONBIT_CHECK_MIN"));
  const std::optional<Text> check_max_str =
      korrin_probe_ffi_getenv(text_from_ascii("MOONBIT_CHECK_MAX"));
  // A bound is parsed as it stands, untrimmed; one that does not parse is
  // no bound, like an unset variable.
  const std::optional<SemVer> check_min =
      check_min_str ? parse_semver(*check_min_str) : std::nullopt;
  const std::optional<SemVer> check_max =
      check_max_str ? parse_semver(*check_max_str) : std::nullopt;
  bool meets_min = true;
  bool meets_max = true;
  if (semver) {
    if (check_min) {
      meets_min = compare_semver(*semver, *check_min) >= 0;
    }
    if (check_max) {
      meets_max = compare_semver(*semver, *check_max) <= 0;
    }
  }
  return VersionReport{.moon_version = std::move(moon_version),
                       .semver = semver,
                       .check_min = check_min,
                       .check_max = check_max,
                       .meets_min = meets_min,
                       .meets_max = meets_max,
                       .meets_all = meets_min && meets_max};
}

Text json_escape(const Text& s) {
  TextBuilder out(json_escaped_length(s));
  push_json_escaped(out, s);
  return std::move(out).finish();
}

Text semver_to_json(SemVer v) {
  TextBuilder out;
  push_semver_object(out, v);
  return std::move(out).finish();
}

Text report_to_json(const VersionReport& report) {
  TextBuilder out(json_escaped_length(report.moon_version) +
                  kReportFixedPartBound);
  out.push_ascii("{\n  \"moon_version\": ");
  push_json_escaped(out, report.moon_version);
  out.push_ascii(",\n  \"semver\": ");
  push_optional_semver(out, report.semver);
  out.push_ascii(",\n  \"check_min\": ");
  push_optional_semver(out, report.check_min);
  out.push_ascii(",\n  \"check_max\": ");
  push_optional_semver(out, report.check_max);
  out.push_ascii(",\n  \"meets_min\": ");
  push_flag(out, report.meets_min);
  out.push_ascii(",\n  \"meets_max\": ");
  push_flag(out, report.meets_max);
  out.push_ascii(",\n  \"meets_all\": ");
  push_flag(out, report.meets_all);
  out.push_ascii("\n}\n");
  return std::move(out).finish();
}

void exit_process(std::int32_t code) { raw_exit(code); }

void raw_exit(std::int32_t status) { std::exit(status); }

}  // namespace mvc
