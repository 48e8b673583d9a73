#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "base/text.h"

namespace mvc {

// Texts as standard strings, so that tests compare and print them whole.
Text text_of(const std::u16string& units);
std::u16string units_of(const Text& text);
std::optional<std::u16string> units_of(const std::optional<Text>& text);

}  // namespace mvc
