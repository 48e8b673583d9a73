#pragma once

#include <cstddef>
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
// with `array` untouched, when the memory cannot be had.
template <typename T>
[[nodiscard]] bool resize_heap_array(HeapArray<T>& array, std::size_t count) {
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
