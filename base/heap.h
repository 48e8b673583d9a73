#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace mvc {

// Memory from malloc, which realloc can grow in place. These few lines are
// the only place that frees it: every buffer of the program is one of these.
struct FreeDeleter {
  void operator()(void* memory) const noexcept {
    std::free(memory);  // NOLINT(cppcoreguidelines-no-malloc)
  }
};

template <typename T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;

// Gives `array` room for `count` elements, keeping those it holds; false,
// with `array` untouched, when the memory cannot be had or `count` elements
// would not fit in a size_t. A count of 0 leaves `array` empty: realloc of
// zero bytes would free it behind the owner's back.
template <typename T>
[[nodiscard]] bool resize_heap_array(HeapArray<T>& array, std::size_t count) {
  if (count == 0) {
    array.reset();
    return true;
  }
  if (count > SIZE_MAX / sizeof(T)) {
    return false;
  }
  const std::size_t size = count * sizeof(T);
  // NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  void* resized = array ? std::realloc(array.get(), size) : std::malloc(size);
  // NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  if (resized == nullptr) {
    return false;
  }
  (void)array.release();
  array.reset(static_cast<T*>(resized));
  return true;
}

}  // namespace mvc
