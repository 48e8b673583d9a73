# Makes mimalloc the allocator of an executable, the whole process's: libc's
# own allocations included.
#
# The dynamic build links Debian's shared library. Nothing calls mimalloc by
# name, so it is kept on the link line even where the linker drops unused
# ones: being loaded is what makes it the process allocator.
#
# The static build (MVC_STATIC) links MVC_MIMALLOC_OBJECT instead, mimalloc
# built as one object that defines malloc, free and the rest (and glibc's
# __libc_ names), so that libc's own allocator is never linked in.
if(MVC_STATIC)
  if(NOT EXISTS "${MVC_MIMALLOC_OBJECT}")
    message(FATAL_ERROR
      "MVC_STATIC needs mimalloc as an object file, MVC_MIMALLOC_OBJECT "
      "(now '${MVC_MIMALLOC_OBJECT}'): scripts/release/build-mimalloc-object makes "
      "one from Debian's source package, as make dist does")
  endif()
  function(mvc_link_mimalloc target)
    target_sources(${target} PRIVATE "${MVC_MIMALLOC_OBJECT}")
  endfunction()
elseif(MVC_WITH_MIMALLOC OR MVC_BENCH)
  find_package(mimalloc REQUIRED)
  function(mvc_link_mimalloc target)
    # The shared library of whichever configuration the package provides.
    target_link_options(${target} PRIVATE
      "LINKER:--push-state,--no-as-needed" "$<TARGET_FILE:mimalloc>"
      "LINKER:--pop-state")
  endfunction()
endif()

# Links `target` as the program is linked: with the unwinder built in, with
# mimalloc, and in the static
# build as a static position-independent executable, which keeps address
# randomisation and needs neither a loader nor a shared library.
function(mvc_link_like_the_program target)
  # The unwinder is needed only to list the call stack of a fatal error;
  # linked in, it spares every run the loading of libgcc_s.
  target_link_options(${target} PRIVATE -static-libgcc
                      ${MVC_LISTING_LINKER_OPTIONS})
  if(MVC_WITH_MIMALLOC)
    mvc_link_mimalloc(${target})
  endif()
  if(MVC_STATIC)
    target_link_options(${target} PRIVATE -static-pie)
    if(MVC_LINKER_PACKS_RELATIVE_RELOCS)
      target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
    endif()
  endif()
endfunction()

# A static position-independent executable relocates itself at start-up,
# one relative relocation at a time; packed, they are a few hundred words
# that the C library applies in a tight loop. Where the linker has the
# option: binutils 2.38 and later, for some targets only (not for aarch64
# in Debian 12), the others warning that they ignore it.
if(MVC_STATIC)
  include(${CMAKE_CURRENT_LIST_DIR}/linker-flag.cmake)
  mvc_linker_takes(CXX MVC_LINKER_PACKS_RELATIVE_RELOCS
                   ${MVC_LISTING_LINKER_OPTIONS} "LINKER:-z,pack-relative-relocs")
endif()
