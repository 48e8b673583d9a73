// json_escape on arbitrary units: the result is one JSON string of
// well-formed UTF-8 that a real parser reads back to the original units,
// with every surrogate that is not part of a pair read as U+FFFD.

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/support/plain_forms.h"
#include "tests/support/units.h"
#include "version_check.h"

using mvc::testing_support::plain_utf8;
using mvc::testing_support::text_of;
using mvc::testing_support::units_from_bytes;
using mvc::testing_support::units_of;
using mvc::testing_support::without_lone_surrogates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::u16string units = units_from_bytes(data, size);
  const std::u16string escaped = units_of(mvc::json_escape(text_of(units)));
  if (escaped != mvc::testing_support::plain_json_escape(units)) {
    std::abort();  // the fast paths against the plain escape
  }
  if (escaped.size() < 2 || escaped.front() != u'"' || escaped.back() != u'"') {
    std::abort();
  }
  for (const char16_t unit : escaped) {
    if (unit < 0x20) {
      std::abort();  // JSON allows no raw control character in a string
    }
  }
  if (without_lone_surrogates(escaped) != escaped) {
    std::abort();  // a lone surrogate has no UTF-8 form
  }
  const nlohmann::json parsed =
      nlohmann::json::parse(plain_utf8(escaped), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_string() ||
      parsed.get<std::string>() != plain_utf8(without_lone_surrogates(units))) {
    std::abort();
  }
  return 0;
}
