// The whole report for arbitrary captured bytes and bound values: the bytes
// are read as a command's output would be, and the report must be one valid
// JSON document in well-formed UTF-8 whose fields agree with a second,
// simpler reading of the same inputs. Any fatal error ends the run as a
// finding.
//
// Input: one byte of flags (bit 0: the lower bound is set, bit 1: the upper
// one, bits 2 to 7: how many more times the output is repeated, so that the
// capture's buffer grows far past the first one), the lower bound up to a
// line feed, the upper bound up to a line feed, then the output.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "probe/capture.h"
#include "probe/utf8.h"
#include "tests/support/capture_of.h"
#include "tests/support/plain_forms.h"
#include "tests/support/units.h"
#include "version_check.h"

namespace {

constexpr std::size_t kMaxBoundLength = 64;

using mvc::testing_support::PlainTriple;

std::optional<PlainTriple> model_parse(std::string_view bytes) {
  return mvc::testing_support::plain_parse_semver(bytes);
}

// A bound variable set once, to storage of its own that each input then
// rewrites in place: the environment never grows. An unset bound is an
// empty one, which reads the same.
class BoundVariable {
 public:
  explicit BoundVariable(const char* name) {
    (void)std::snprintf(entry_, sizeof entry_, "%s=", name);
    value_ = entry_ + std::strlen(entry_);
    (void)putenv(entry_);
  }
  void set(std::string_view value) {
    std::memcpy(value_, value.data(), value.size());
    value_[value.size()] = 0;
  }

 private:
  char entry_[32 + kMaxBoundLength + 1] = {};
  char* value_;
};

// Takes the bytes up to the next line feed, or the end, made ASCII without
// zero bytes, as a variable can hold and the model reads.
std::string take_bound(std::string_view& input) {
  const std::size_t end = std::min(input.find('\n'), input.size());
  std::string bound(input.substr(0, std::min(end, kMaxBoundLength)));
  input.remove_prefix(std::min(end + 1, input.size()));
  for (char& byte : bound) {
    byte = static_cast<char>(byte & 0x7F);
    if (byte == 0) {
      byte = '0';
    }
  }
  return bound;
}

bool is_blank_byte(char byte) {
  return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

// What moon_version must be for output of ASCII bytes without zero bytes.
std::string model_version(const std::string& output) {
  std::size_t start = 0;
  std::size_t end = output.size();
  while (start < end && is_blank_byte(output[start])) {
    ++start;
  }
  while (end > start && is_blank_byte(output[end - 1])) {
    --end;
  }
  return start == end ? "unknown" : output.substr(start, end - start);
}

bool is_plain_ascii(const std::string& bytes) {
  for (const char byte : bytes) {
    if (byte == 0 || static_cast<unsigned char>(byte) >= 0x80) {
      return false;
    }
  }
  return true;
}

mvc::Text version_text(std::string output) {
  std::optional<mvc::Text> text;
  std::optional<mvc::Capture> capture =
      mvc::testing_support::capture_of(std::move(output));
  if (capture && capture->length() != 0) {
    text = mvc::captured_text(std::move(*capture));
  }
  return text ? mvc::trim(std::move(*text)) : mvc::Text::of_literal("unknown");
}

void expect_triple(const nlohmann::json& field,
                   const std::optional<PlainTriple>& v) {
  if (!v) {
    if (!field.is_null()) {
      std::abort();
    }
    return;
  }
  if (field.size() != 3 || field.at("major") != v->major ||
      field.at("minor") != v->minor || field.at("patch") != v->patch) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static BoundVariable min_variable("MOONBIT_CHECK_MIN");
  static BoundVariable max_variable("MOONBIT_CHECK_MAX");
  if (size == 0) {
    return 0;
  }
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto flags = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const std::string min = (flags & 1U) != 0 ? take_bound(input) : "";
  const std::string max = (flags & 2U) != 0 ? take_bound(input) : "";
  std::string output;
  for (unsigned repeat = 0; repeat <= (flags >> 2U); ++repeat) {
    output += input;
  }

  min_variable.set(min);
  max_variable.set(max);
  const mvc::VersionReport report = mvc::make_report(version_text(output));
  const mvc::Text json = mvc::report_to_json(report);
  for (std::uint32_t i = 0; i < json.length(); ++i) {
    if (json.at(i) == 0) {
      std::abort();  // a zero unit would cut the report short
    }
  }
  // The bytes the line writer gives, which walks a text as this does.
  const mvc::Utf8String bytes = mvc::text_to_utf8(json);
  if (!bytes || !mvc::testing_support::is_well_formed_utf8(bytes.get())) {
    std::abort();
  }
  const nlohmann::json parsed =
      nlohmann::json::parse(std::string(bytes.get()), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 7) {
    std::abort();
  }
  // Digits and full stops are ASCII in the report as in the output, so the
  // model reads the version from the report's own string.
  const auto version = parsed.at("moon_version").get<std::string>();
  if (is_plain_ascii(output) && version != model_version(output)) {
    std::abort();
  }
  const std::optional<PlainTriple> semver = model_parse(version);
  const std::optional<PlainTriple> check_min = model_parse(min);
  const std::optional<PlainTriple> check_max = model_parse(max);
  expect_triple(parsed.at("semver"), semver);
  expect_triple(parsed.at("check_min"), check_min);
  expect_triple(parsed.at("check_max"), check_max);
  const bool meets_min =
      !semver || !check_min ||
      mvc::testing_support::plain_compare(*semver, *check_min) >= 0;
  const bool meets_max =
      !semver || !check_max ||
      mvc::testing_support::plain_compare(*semver, *check_max) <= 0;
  if (parsed.at("meets_min").get<bool>() != meets_min ||
      parsed.at("meets_max").get<bool>() != meets_max ||
      parsed.at("meets_all").get<bool>() != (meets_min && meets_max)) {
    std::abort();
  }
  return 0;
}
