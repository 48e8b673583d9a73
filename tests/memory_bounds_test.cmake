# Checks that the README and the manual page state the memory bounds of
# memory_bounds.cmake, their one source, and that the end-to-end sweep's
# silent-fault limits lie at or above the figures they allow for.
#   cmake -DREADME=FILE -DMANUAL=FILE -P memory_bounds_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/memory_bounds.cmake)
if(NOT README OR NOT MANUAL)
  message(FATAL_ERROR "usage: cmake -DREADME=FILE -DMANUAL=FILE -P memory_bounds_test.cmake")
endif()

set(_phrases
  "needs about ${MVC_NEEDS_WITH_MIMALLOC_2_MIB} MiB with Debian 12's mimalloc and about ${MVC_NEEDS_WITH_MIMALLOC_3_MIB} MiB with Debian 13's"
  "below about ${MVC_STATIC_STARTS_FROM_MIB} MiB"
  "of ${MVC_STATIC_DATA_LIMIT_MIB} MiB or less"
  "from about ${MVC_MIMALLOC_3_FAULTS_FROM_MIB} to ${MVC_MIMALLOC_3_FAULTS_UP_TO_MIB} MiB")
foreach(_document README MANUAL)
  file(READ "${${_document}}" _text)
  # Read as words: the roff requests, escapes and Markdown's backticks and
  # line breaks are no part of a phrase.
  string(REGEX REPLACE "\n\\.[A-Z]+ " " " _text "${_text}")
  string(REPLACE "\\-" "-" _text "${_text}")
  string(REGEX REPLACE "[`\"]" "" _text "${_text}")
  string(REGEX REPLACE "[ \n]+" " " _text "${_text}")
  foreach(_phrase IN LISTS _phrases)
    string(FIND "${_text}" "${_phrase}" _at)
    if(_at EQUAL -1)
      message(SEND_ERROR "${${_document}} does not say \"${_phrase}\"")
    endif()
  endforeach()
endforeach()

# A few of the sweep's 512 KiB steps beyond a figure, and no more: a limit
# further up would let a silent fault pass where the documents promise
# that the check writes its report.
set(_most_steps_beyond 4)
math(EXPR _static_kib "${MVC_STATIC_STARTS_FROM_MIB} * 1024")
math(EXPR _static_most_kib "${_static_kib} + ${_most_steps_beyond} * 512")
if(MVC_STATIC_SILENT_FAULT_BELOW_KIB LESS _static_kib)
  message(SEND_ERROR "the static silent-fault limit is below ${MVC_STATIC_STARTS_FROM_MIB} MiB")
endif()
if(MVC_STATIC_SILENT_FAULT_BELOW_KIB GREATER _static_most_kib)
  message(SEND_ERROR "the static silent-fault limit is more than ${_most_steps_beyond} "
    "steps of 512 KiB above ${MVC_STATIC_STARTS_FROM_MIB} MiB")
endif()
# In tenths of a MiB, as the range's figures may hold one decimal.
string(REPLACE "." "" _tenths "${MVC_MIMALLOC_3_FAULTS_UP_TO_MIB}")
if(NOT MVC_MIMALLOC_3_FAULTS_UP_TO_MIB MATCHES "\\.")
  set(_tenths "${_tenths}0")
endif()
math(EXPR _mimalloc_3_kib "${_tenths} * 1024 / 10")
if(MVC_MIMALLOC_3_SILENT_FAULT_BELOW_KIB LESS _mimalloc_3_kib)
  message(SEND_ERROR "mimalloc 3's silent-fault limit is below ${MVC_MIMALLOC_3_FAULTS_UP_TO_MIB} MiB")
endif()
math(EXPR _mimalloc_3_most_kib "${_mimalloc_3_kib} + ${_most_steps_beyond} * 512")
if(MVC_MIMALLOC_3_SILENT_FAULT_BELOW_KIB GREATER _mimalloc_3_most_kib)
  message(SEND_ERROR "mimalloc 3's silent-fault limit is more than ${_most_steps_beyond} "
    "steps of 512 KiB above ${MVC_MIMALLOC_3_FAULTS_UP_TO_MIB} MiB")
endif()
