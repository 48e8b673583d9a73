#pragma once

#include <string>
#include <string_view>

// The conversions of the program written the plain way, one unit or byte at
// a time, straight from their rules: what the program's fast paths must give
// on every input.

namespace mvc::testing_support {

// The units that `bytes` (no zero byte among them) decode to, leniently: a
// lead byte takes its continuation bytes by their low six bits alone, and a
// sequence that the end cuts short is one U+FFFD.
std::u16string plain_decode(std::string_view bytes);

// The JSON string of `units`, quotation marks included: quotation mark,
// backslash, line feed, carriage return and tab as short escapes, other
// control units as \u00xx, a surrogate that is not half of a pair as U+FFFD.
std::u16string plain_json_escape(const std::u16string& units);

// The UTF-8 of every unit of `units`, zero units included: a high surrogate
// before a low one as the pair's four bytes, any other surrogate as its own
// three-byte form.
std::string plain_utf8(const std::u16string& units);

}  // namespace mvc::testing_support
