# Makes mimalloc the allocator of an executable. Nothing calls mimalloc by
# name, so the library is kept on the link line even where the linker drops
# unused ones: being loaded is what makes it the process allocator, libc's
# own allocations included.
find_package(mimalloc REQUIRED)

function(mvc_link_mimalloc target)
  # The shared library of whichever configuration the package provides.
  target_link_options(${target} PRIVATE
    "LINKER:--push-state,--no-as-needed" "$<TARGET_FILE:mimalloc>"
    "LINKER:--pop-state")
endfunction()
