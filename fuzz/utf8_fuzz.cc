// utf8_to_text on arbitrary bytes: it reads nothing past the terminating
// zero byte (the input sits in a buffer of exactly that size), its counting
// and decoding passes agree, and well-formed UTF-8 comes back unchanged
// through text_to_utf8. The word-at-a-time decoder and the line writer
// give what the plain forms give.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "probe/utf8.h"
#include "tests/support/plain_forms.h"
#include "tests/support/printed.h"
#include "tests/support/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto* end =
      static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t length =
      end == nullptr ? size : static_cast<std::size_t>(end - data);
  const std::unique_ptr<char[]> bytes(new char[length + 1]);
  std::memcpy(bytes.get(), data, length);
  bytes[length] = 0;

  const std::optional<mvc::Text> text = mvc::utf8_to_text(bytes.get());
  if (length == 0) {
    if (text) {
      std::abort();
    }
    return 0;
  }
  if (!text || text->length() != mvc::utf8_text_length(bytes.get())) {
    std::abort();
  }
  // The word-at-a-time decoder against the plain one.
  if (mvc::testing_support::units_of(*text) !=
      mvc::testing_support::plain_decode({bytes.get(), length})) {
    std::abort();
  }
  // And the line writer's and the encoder's walks against the plain one.
  if (mvc::testing_support::printed(mvc::testing_support::units_of(*text)) !=
      mvc::testing_support::plain_utf8(mvc::testing_support::units_of(*text)) +
          "\n") {
    std::abort();
  }
  if (mvc::testing_support::is_well_formed_utf8({bytes.get(), length})) {
    const mvc::Utf8String back = mvc::text_to_utf8(*text);
    if (!back || std::strcmp(back.get(), bytes.get()) != 0) {
      std::abort();
    }
  }
  return 0;
}
