// The whole report for arbitrary captured bytes and bound values: the bytes
// are read as a command's output would be, and the report must be one valid
// JSON document in well-formed UTF-8 whose fields agree with the version,
// the bounds and the flags. Any fatal error ends the run as a finding.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "probe/capture.h"
#include "probe/utf8.h"
#include "tests/support/capture_of.h"
#include "tests/support/units.h"
#include "version_check.h"

namespace {

// The moon_version text that a command printing `output` with status 0
// leads to.
mvc::Text version_text(std::string output) {
  std::optional<mvc::Text> text;
  std::optional<mvc::Capture> capture =
      mvc::testing_support::capture_of(std::move(output));
  if (capture && capture->length() != 0) {
    text = mvc::captured_text(std::move(*capture));
  }
  return text ? mvc::trim(std::move(*text)) : mvc::text_from_ascii("unknown");
}

void set_bound(const char* name, bool set, const std::string& value) {
  if (set) {
    (void)setenv(name, value.c_str(), 1);
  } else {
    (void)unsetenv(name);
  }
}

std::optional<mvc::SemVer> parse_value(bool set, const std::string& value) {
  if (!set || value.empty()) {
    return std::nullopt;
  }
  const std::optional<mvc::Text> text = mvc::utf8_to_text(value.c_str());
  return text ? mvc::parse_semver(*text) : std::nullopt;
}

void expect_semver(const nlohmann::json& field,
                   const std::optional<mvc::SemVer>& v) {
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
  FuzzedDataProvider input(data, size);
  const bool min_set = input.ConsumeBool();
  const bool max_set = input.ConsumeBool();
  std::string min = input.ConsumeRandomLengthString(64);
  std::string max = input.ConsumeRandomLengthString(64);
  // The environment holds no zero byte.
  min.resize(std::strlen(min.c_str()));
  max.resize(std::strlen(max.c_str()));
  const std::string output = input.ConsumeRemainingBytesAsString();

  set_bound("MOONBIT_CHECK_MIN", min_set, min);
  set_bound("MOONBIT_CHECK_MAX", max_set, max);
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
  const std::optional<mvc::SemVer> semver =
      mvc::parse_semver(report.moon_version);
  const std::optional<mvc::SemVer> check_min = parse_value(min_set, min);
  const std::optional<mvc::SemVer> check_max = parse_value(max_set, max);
  expect_semver(parsed.at("semver"), semver);
  expect_semver(parsed.at("check_min"), check_min);
  expect_semver(parsed.at("check_max"), check_max);
  const bool meets_min =
      !semver || !check_min || mvc::compare_semver(*semver, *check_min) >= 0;
  const bool meets_max =
      !semver || !check_max || mvc::compare_semver(*semver, *check_max) <= 0;
  if (parsed.at("meets_min").get<bool>() != meets_min ||
      parsed.at("meets_max").get<bool>() != meets_max ||
      parsed.at("meets_all").get<bool>() != (meets_min && meets_max)) {
    std::abort();
  }
  return 0;
}
