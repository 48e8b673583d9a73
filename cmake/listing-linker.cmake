# The linker of the executables whose fatal error lists the call stack.
#
# Unoptimised, every inline function is compiled out of line in each unit
# that calls it, and the linker keeps one copy. GNU ld (and gold) point the
# address ranges that the other units' debugging information gives for
# their discarded copies at the kept copy, inside the range of the unit that
# kept it. GCC's libbacktrace merges each unit's adjacent ranges and looks
# an address up by a binary search that assumes the ranges do not nest: an
# address in the merged range past such a copy is then found in no unit,
# and its frame is listed as "???" (a Debug build's executable lost one
# byte of code in seven). lld gives the discarded copies' ranges no address,
# so nothing nests. Optimised builds inline what the listing walks through
# and are left to the default linker.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(MVC_LLD NAMES ld.lld)
  if(MVC_LLD)
    set(MVC_LISTING_LINKER_OPTIONS -fuse-ld=lld)
  else()
    message(WARNING "A Debug build links with lld (Debian package lld; "
      "scripts/setup/install-deps dev) so that a fatal error's listing resolves "
      "every frame; without it some frames are listed as ???")
  endif()
endif()
