# Whether the linker takes a set of options without a word. GNU ld takes a
# -z keyword that it does not know (on some targets, pack-relative-relocs)
# with only a warning that it ignores it, and exits 0; CMake's
# check_linker_flag looks for that warning spelt as the option was given to
# it, LINKER: and commas included, so it never sees it. Here any warning
# counts as a refusal.
#   mvc_linker_takes(LANG RESULT OPTION...)
include_guard(GLOBAL)
include(CheckSourceCompiles)

function(mvc_linker_takes lang result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  check_source_compiles(${lang} "int main(void) { return 0; }" ${result}
                        FAIL_REGEX "[Ww]arning")
endfunction()
