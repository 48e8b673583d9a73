#include "version_check.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/byte_words.h"
#include "base/unicode.h"
#include "probe/capture.h"
#include "probe/probe.h"

namespace mvc {
namespace {

// Room for everything in the report besides the escaped version text: the
// member names, punctuation and three objects with ten-digit components.
constexpr std::int64_t kReportFixedPartBound = 512;
// Every report fits a text: a byte escapes to six units at most, in quotes.
static_assert(6 * std::int64_t{kCaptureLimitBytes} + 2 <=
              kTextMaxLength - kReportFixedPartBound);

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
  const bool at_dot = i < s.length() && s.at(i) == dot();
  i += at_dot ? 1U : 0U;
  return at_dot;
}

std::int32_t compare_component(std::int32_t a, std::int32_t b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

// What a unit below 0x100 becomes inside a JSON string: itself, a short
// escape, or \u00xx for a control unit that has no short escape of its own.
struct JsonForm {
  std::uint8_t units[7];  // the form, then room to copy all seven at once
  std::uint8_t length;
};

constexpr std::array<JsonForm, 0x100> json_forms() {
  std::array<JsonForm, 0x100> forms{};
  constexpr char kHexDigits[] = "0123456789abcdef";
  for (std::uint32_t unit = 0; unit < 0x100; ++unit) {
    JsonForm& form = forms[unit];
    const auto short_escape = [&form](char letter) {
      form = {{'\\', static_cast<std::uint8_t>(letter)}, 2};
    };
    if (unit == '"' || unit == '\\') {
      short_escape(static_cast<char>(unit));
    } else if (unit == '\n') {
      short_escape('n');
    } else if (unit == '\r') {
      short_escape('r');
    } else if (unit == '\t') {
      short_escape('t');
    } else if (unit < 0x20) {
      form = {{'\\', 'u', '0', '0',
               static_cast<std::uint8_t>(kHexDigits[unit >> 4]),
               static_cast<std::uint8_t>(kHexDigits[unit & 0xF])},
              6};
    } else {
      form = {{static_cast<std::uint8_t>(unit)}, 1};
    }
  }
  return forms;
}

inline constexpr std::array<JsonForm, 0x100> kJsonForms = json_forms();

// The bytes of a word that are not their own JSON form.
constexpr std::uint64_t json_escaped_bytes(std::uint64_t word) {
  return byte_words::below(word, 0x20) | byte_words::equal(word, '"') |
         byte_words::equal(word, '\\');
}

// How many of the `size` units at `units` (one byte each) stand for
// themselves before the first one that is escaped.
std::uint32_t json_plain_run(const std::uint8_t* units, std::uint32_t size) {
  return static_cast<std::uint32_t>(
      byte_words::run_length(units, size, json_escaped_bytes));
}

// Whether the units at `i` are a high surrogate and the low one after it.
bool is_surrogate_pair_at(const Text& s, std::uint32_t i) {
  return is_high_surrogate(s.at(i)) && i + 1 < s.length() &&
         is_low_surrogate(s.at(i + 1));
}

// Every unit that is not below 0x100 stands for itself, or, a surrogate,
// for one replacement character, or with its partner for the pair.
std::int64_t json_escaped_length(const Text& s) {
  std::int64_t length = 2;
  if (const std::uint8_t* narrow = s.narrow_units()) {
    const std::uint32_t size = s.length();
    for (std::uint32_t i = 0; i < size;) {
      const std::uint8_t form_length = kJsonForms[narrow[i]].length;
      if (form_length == 1) {
        const std::uint32_t run = json_plain_run(narrow + i, size - i);
        length += run;
        i += run;
      } else {
        length += form_length;
        ++i;
      }
    }
    return length;
  }
  for (std::uint32_t i = 0; i < s.length(); ++i) {
    const char16_t unit = s.at(i);
    length += unit < 0x100 ? kJsonForms[unit].length : 1;
  }
  return length;
}

// The JSON string body of the `size` units at `units`, one byte each. Runs
// of plain units are found eight at a time and copied whole; escaped forms
// are gathered in `chunk` and copied a chunk at a time, instead of a push a
// unit (make bench's rows escape_ascii, escape_control_units and their wide
// rows). The compiler vectorises neither loop: each turn may leave it at an
// escaped unit. Covered by FastPaths.EscapingGivesThePlainJson,
// FastPaths.OneOtherUnitIsSeenAtEveryPlaceOfAnAsciiRun and
// FastPaths.RunsOfEscapesLongerThanABufferAreEscapedWhole.
void push_narrow_json_escaped(TextBuilder& out, const std::uint8_t* units,
                              std::uint32_t size) {
  std::uint8_t chunk[1024];
  std::uint32_t used = 0;
  for (std::uint32_t i = 0; i < size;) {
    const JsonForm& form = kJsonForms[units[i]];
    if (form.length == 1) {
      const std::uint32_t run = json_plain_run(units + i, size - i);
      out.push_narrow(chunk, used);
      used = 0;
      out.push_narrow(units + i, run);
      i += run;
      continue;
    }
    if (used + sizeof form.units > sizeof chunk) {
      out.push_narrow(chunk, used);
      used = 0;
    }
    std::memcpy(chunk + used, form.units, sizeof form.units);
    used += form.length;
    ++i;
  }
  out.push_narrow(chunk, used);
}

// `escaped_length` is json_escaped_length(s), which a caller has at hand
// for sizing its builder.
void push_json_escaped(TextBuilder& out, const Text& s,
                       std::int64_t escaped_length) {
  out.push(u'"');
  if (const std::uint8_t* narrow = s.narrow_units()) {
    // Nearly every banner escapes nothing, which its escaped length tells
    // without a second look at its units.
    if (escaped_length == std::int64_t{s.length()} + 2) {
      out.push_narrow(narrow, s.length());
    } else {
      push_narrow_json_escaped(out, narrow, s.length());
    }
    out.push(u'"');
    return;
  }
  for (std::uint32_t i = 0; i < s.length(); ++i) {
    const char16_t unit = s.at(i);
    if (unit < 0x100) {
      const JsonForm& form = kJsonForms[unit];
      out.push_narrow(form.units, form.length);
    } else if (!is_surrogate(unit)) {
      out.push(unit);
    } else if (is_surrogate_pair_at(s, i)) {
      out.push(unit);
      ++i;
      out.push(s.at(i));
    } else {
      // This is where an unpaired surrogate becomes U+FFFD, and the only
      // place: only a well-formed pair has a UTF-8 form, and a strict
      // decoder makes the same of an ill-formed sequence, so every parser
      // reads the report. The version text itself, and the host encoder,
      // keep such a unit as it is.
      out.push(kReplacementCharacter);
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
  out.push_literal("{\n    \"major\": ");
  push_component(out, v.major);
  out.push_literal(",\n    \"minor\": ");
  push_component(out, v.minor);
  out.push_literal(",\n    \"patch\": ");
  push_component(out, v.patch);
  out.push_literal("\n  }");
}

void push_optional_semver(TextBuilder& out, const std::optional<SemVer>& v) {
  if (v) {
    push_semver_object(out, *v);
  } else {
    out.push_literal("null");
  }
}

void push_flag(TextBuilder& out, bool flag) {
  out.push_literal(flag ? AsciiLiteral("true") : AsciiLiteral("false"));
}

// Where the first decimal digit of `s` is; its length when it has none. A
// narrow text is scanned eight units at a time, for a long banner without a
// digit (make bench's rows parse_version and parse_version_wide). Covered by
// FastPaths.SlicingAndTheFirstDigitGiveThePlainAnswers and
// FastPaths.EveryDigitIsFoundAtEveryPlace.
std::uint32_t first_digit_at(const Text& s) {
  if (const std::uint8_t* narrow = s.narrow_units()) {
    return static_cast<std::uint32_t>(
        byte_words::run_length(narrow, s.length(), byte_words::digits));
  }
  std::uint32_t i = 0;
  while (i < s.length() && !is_digit(s.at(i))) {
    ++i;
  }
  return i;
}

}  // namespace

std::optional<SemVer> parse_semver(const Text& s) {
  std::uint32_t i = first_digit_at(s);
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
      korrin_probe_ffi_popen(Text::of_literal("moon --version 2>/dev/null"));
  if (!output) {
    return Text::of_literal("unknown");
  }
  return trim(std::move(*output));
}

VersionReport make_report(Text moon_version) {
  const std::optional<SemVer> semver = parse_semver(moon_version);
  const std::optional<Text> check_min_str =
      korrin_probe_ffi_getenv(Text::of_literal("MOONBIT_CHECK_MIN"));
  const std::optional<Text> check_max_str =
      korrin_probe_ffi_getenv(Text::of_literal("MOONBIT_CHECK_MAX"));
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
  const std::int64_t escaped_length = json_escaped_length(s);
  TextBuilder out(escaped_length);
  push_json_escaped(out, s, escaped_length);
  return std::move(out).finish();
}

Text semver_to_json(SemVer v) {
  TextBuilder out;
  push_semver_object(out, v);
  return std::move(out).finish();
}

Text report_to_json(const VersionReport& report) {
  const std::int64_t escaped_length = json_escaped_length(report.moon_version);
  TextBuilder out(escaped_length + kReportFixedPartBound);
  out.push_literal("{\n  \"moon_version\": ");
  push_json_escaped(out, report.moon_version, escaped_length);
  out.push_literal(",\n  \"semver\": ");
  push_optional_semver(out, report.semver);
  out.push_literal(",\n  \"check_min\": ");
  push_optional_semver(out, report.check_min);
  out.push_literal(",\n  \"check_max\": ");
  push_optional_semver(out, report.check_max);
  out.push_literal(",\n  \"meets_min\": ");
  push_flag(out, report.meets_min);
  out.push_literal(",\n  \"meets_max\": ");
  push_flag(out, report.meets_max);
  out.push_literal(",\n  \"meets_all\": ");
  push_flag(out, report.meets_all);
  out.push_literal("\n}\n");
  return std::move(out).finish();
}

void exit_process(std::int32_t code) { raw_exit(code); }

void raw_exit(std::int32_t status) { std::exit(status); }

}  // namespace mvc
