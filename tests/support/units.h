#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace mvc::testing_support {

// Texts as standard strings, so that tests compare and print them whole.
Text text_of(const std::u16string& units);
// Each byte of `bytes` as one unit, as for ASCII.
Text text_of_bytes(std::string_view bytes);
std::u16string units_of(const Text& text);
std::optional<std::u16string> units_of(const std::optional<Text>& text);

// Arbitrary bytes read as code units, two bytes each, low byte first.
std::u16string units_from_bytes(const std::uint8_t* data, std::size_t size);

// `units` with every surrogate that is not part of a well-formed pair
// replaced by U+FFFD.
std::u16string without_lone_surrogates(std::u16string units);

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view bytes);

}  // namespace mvc::testing_support
