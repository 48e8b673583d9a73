#pragma once

#include <string>

namespace mvc::testing_support {

// What println writes to standard output for `units`, read back from a
// file that standard output is pointed at for the call.
std::string printed(const std::u16string& units);

}  // namespace mvc::testing_support
