// parse_semver against a second, plain reading of the same rules: the triple
// at the first digit, components modulo 2^32.

#include <cstdlib>
#include <optional>

#include "tests/support/units.h"
#include "version_check.h"

namespace {

bool is_digit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

struct Triple {
  std::int64_t parts[3];
};

std::optional<Triple> reference_parse(const std::u16string& s) {
  const std::size_t first = s.find_first_of(u"0123456789");
  if (first == std::u16string::npos) {
    return std::nullopt;
  }
  Triple triple{{0, 0, 0}};
  std::size_t at = first;
  for (int part = 0; part < 3; ++part) {
    std::uint64_t value = 0;
    while (at < s.size() && is_digit(s[at])) {
      value = (value * 10 + (s[at] - u'0')) % (std::uint64_t{1} << 32);
      ++at;
    }
    triple.parts[part] =
        value >= (std::uint64_t{1} << 31)
            ? static_cast<std::int64_t>(value) - (std::int64_t{1} << 32)
            : static_cast<std::int64_t>(value);
    if (part < 2) {
      if (at == s.size() || s[at] != u'.') {
        return std::nullopt;
      }
      ++at;
    }
  }
  return triple;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::u16string units =
      mvc::testing_support::units_from_bytes(data, size);
  const std::optional<mvc::SemVer> parsed =
      mvc::parse_semver(mvc::testing_support::text_of(units));
  const std::optional<Triple> expected = reference_parse(units);
  if (parsed.has_value() != expected.has_value()) {
    std::abort();
  }
  if (parsed && (parsed->major != expected->parts[0] ||
                 parsed->minor != expected->parts[1] ||
                 parsed->patch != expected->parts[2])) {
    std::abort();
  }
  if (parsed && mvc::compare_semver(*parsed, *parsed) != 0) {
    std::abort();
  }
  return 0;
}
