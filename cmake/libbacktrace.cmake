# libbacktrace comes with GCC rather than as a package of its own: its header
# sits in GCC's own include folder and its archive in GCC's library folder.
# Ask the compiler (GCC's, when building with another) where they are.

set(_mvc_gcc_drivers ${CMAKE_CXX_COMPILER})
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND _mvc_gcc_drivers g++-12 g++ gcc)
endif()

foreach(_driver IN LISTS _mvc_gcc_drivers)
  execute_process(COMMAND ${_driver} -print-file-name=libbacktrace.a
    OUTPUT_VARIABLE _archive OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${_driver} -print-file-name=include
    OUTPUT_VARIABLE _include OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${_archive}" AND EXISTS "${_archive}"
     AND EXISTS "${_include}/backtrace.h")
    set(MVC_LIBBACKTRACE_ARCHIVE "${_archive}")
    set(MVC_LIBBACKTRACE_HEADER "${_include}/backtrace.h")
    break()
  endif()
endforeach()

if(NOT MVC_LIBBACKTRACE_ARCHIVE)
  message(FATAL_ERROR
    "libbacktrace not found: GCC's backtrace.h and libbacktrace.a are needed "
    "(Debian ships both with gcc-12; run scripts/setup/install-deps)")
endif()
message(STATUS "libbacktrace: ${MVC_LIBBACKTRACE_ARCHIVE}")

# Only the header is copied: GCC's include folder also holds GCC's own
# versions of standard headers, which no other compiler should see.
configure_file("${MVC_LIBBACKTRACE_HEADER}"
  "${CMAKE_CURRENT_BINARY_DIR}/libbacktrace/backtrace.h" COPYONLY)
add_library(libbacktrace STATIC IMPORTED)
set_target_properties(libbacktrace PROPERTIES
  IMPORTED_LOCATION "${MVC_LIBBACKTRACE_ARCHIVE}"
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_BINARY_DIR}/libbacktrace")

find_library(MVC_LIBIBERTY_ARCHIVE NAMES libiberty.a)
find_path(MVC_LIBIBERTY_INCLUDE NAMES libiberty/demangle.h)
if(NOT MVC_LIBIBERTY_ARCHIVE OR NOT MVC_LIBIBERTY_INCLUDE)
  message(FATAL_ERROR
    "libiberty not found: its demangler names the functions of a call stack "
    "(Debian package libiberty-dev; run scripts/setup/install-deps)")
endif()
add_library(libiberty STATIC IMPORTED)
set_target_properties(libiberty PROPERTIES
  IMPORTED_LOCATION "${MVC_LIBIBERTY_ARCHIVE}"
  INTERFACE_INCLUDE_DIRECTORIES "${MVC_LIBIBERTY_INCLUDE}")
