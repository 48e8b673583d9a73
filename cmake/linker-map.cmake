# The linker's own record of what it took, archive member by member, which
# the release's notices and bill of materials are made from.
#
# Not every path reaches GNU ld whole as the map's name: ld takes a % in it
# for the name of the output, with no way to write one as itself; CMake's
# link options split at a comma and write a $ into the link line so that
# the shell changes it. A map whose path holds one of them is refused here,
# in a message that names it, rather than have the link fail or the map land
# elsewhere.
#   mvc_linker_map(TARGET MAP)
include_guard(GLOBAL)

function(mvc_linker_map target map)
  foreach(character "%" "$" ",")
    string(FIND "${map}" "${character}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "The linker's map ${map} would lie in a folder "
        "whose path holds a ${character}, which does not reach GNU ld as "
        "itself in the map's name (-Map=): build in a folder whose path holds "
        "no %, $ or comma")
    endif()
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
endfunction()
