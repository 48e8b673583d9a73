# Reads the row of an architecture from architectures.tsv beside this file,
# the one home of what each architecture decides: the toolchain files and
# the tests take its emulator and baseline CPU from there. The table is
# read through scripts/release/arch, which checks every row of it, so that
# CMake and the scripts take the same rows and refuse the same damage.

# Sets PREFIX_TRIPLET, PREFIX_DEBIAN, PREFIX_READELF, PREFIX_EMULATOR,
# PREFIX_BASELINE_CPU, PREFIX_BASELINE_ISA, PREFIX_SINCE and
# PREFIX_CROSS_BUILT to the fields of ARCH's row (named as `uname -m` names
# it); fails, saying why, when the table has none or is damaged.
function(mvc_architecture arch prefix)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "ARCH=${arch}"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/release/arch" row
    RESULT_VARIABLE status
    OUTPUT_VARIABLE row
    ERROR_VARIABLE error
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${error}")
  endif()
  string(REPLACE "\t" ";" fields "${row}")
  set(index 1)
  foreach(field TRIPLET DEBIAN READELF EMULATOR BASELINE_CPU BASELINE_ISA
                SINCE CROSS_BUILT)
    list(GET fields ${index} value)
    set(${prefix}_${field} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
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
