// parse_semver against a second, plain reading of the same rules: the triple
// at the first digit, components modulo 2^32.

#include <cstdlib>
#include <optional>
#include <string_view>

#include "tests/support/plain_forms.h"
#include "tests/support/units.h"
#include "version_check.h"

// Decodes the fuzz input into UTF-16 units, gives the same units to both parsers, and aborts on
// any disagreement, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::u16string units =
      mvc::testing_support::units_from_bytes(data, size);
  const std::optional<mvc::SemVer> parsed =
      mvc::parse_semver(mvc::testing_support::text_of(units));
  const std::optional<mvc::testing_support::PlainTriple> expected =
      mvc::testing_support::plain_parse_semver(std::u16string_view(units));
  // Settles presence first: past this check a set parsed means expected is set too, so the
  // comparison below can dereference both.
  if (parsed.has_value() != expected.has_value()) {
    std::abort();
  }
  if (parsed &&
      (parsed->major != expected->major || parsed->minor != expected->minor ||
       parsed->patch != expected->patch)) {
    std::abort();
  }
  // Ordering must be reflexive, even for wrapped components.
  if (parsed && mvc::compare_semver(*parsed, *parsed) != 0) {
    std::abort();
  }
  return 0;
}
