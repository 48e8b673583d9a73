// json_escape on arbitrary units: the result is one JSON string that a real
// parser reads back to the original units. The escape copies surrogates
// unchanged and writes only ASCII around them, so a lone surrogate stays
// lone; both sides replace those with U+FFFD before the parser sees them.

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_units.h"
#include "version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::u16string units = units_from_bytes(data, size);
  const std::u16string escaped =
      units_from_text(mvc::json_escape(text_from_units(units)));
  if (escaped.size() < 2 || escaped.front() != u'"' || escaped.back() != u'"') {
    std::abort();
  }
  for (const char16_t unit : escaped) {
    if (unit < 0x20) {
      std::abort();  // JSON allows no raw control character in a string
    }
  }
  const nlohmann::json parsed = nlohmann::json::parse(
      utf8_from_units(without_lone_surrogates(escaped)), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_string() ||
      parsed.get<std::string>() !=
          utf8_from_units(without_lone_surrogates(units))) {
    std::abort();
  }
  return 0;
}
