# Reads the row of an architecture from architectures.tsv beside this file,
# the one home of what each architecture decides: the toolchain files and
# the tests take its emulator and baseline CPU from there.

# Sets PREFIX_TRIPLET, PREFIX_DEBIAN, PREFIX_READELF, PREFIX_EMULATOR,
# PREFIX_BASELINE_CPU, PREFIX_BASELINE_ISA, PREFIX_SINCE and
# PREFIX_CROSS_BUILT to the fields of ARCH's row (named as `uname -m` names
# it); fails when the table has none.
function(mvc_architecture arch prefix)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures.tsv" rows
       REGEX "^[^#]")
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    list(GET fields 0 name)
    if(name STREQUAL arch)
      set(index 1)
      foreach(field TRIPLET DEBIAN READELF EMULATOR BASELINE_CPU BASELINE_ISA
                    SINCE CROSS_BUILT)
        list(GET fields ${index} value)
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
        math(EXPR index "${index} + 1")
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "cmake/architectures.tsv has no row for ${arch}")
endfunction()

# The command that runs a program of ARCH on this machine on the baseline
# CPU of ARCH, in OUT (a list): its emulator, found by the names that qemu's
# static build has on Debian's releases (qemu-ARCH-static on some,
# qemu-ARCH on others), with the CPU and any other ARGN; empty where the
# emulator is not installed.
function(mvc_baseline_emulator arch out)
  mvc_architecture(${arch} _mvc_row)
  string(MAKE_C_IDENTIFIER "${_mvc_row_EMULATOR}" variable)
  string(TOUPPER "MVC_${variable}" variable)
  find_program(${variable}
    NAMES ${_mvc_row_EMULATOR}-static ${_mvc_row_EMULATOR})
  if(${variable})
    set(${out} "${${variable}}" -cpu "${_mvc_row_BASELINE_CPU}" ${ARGN}
        PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
