# Makes mimalloc the allocator of an executable. Nothing calls mimalloc by
# name, so the library is kept on the link line even where the linker drops
# unused ones: being loaded is what makes it the process allocator, libc's
# own allocations included.
find_package(mimalloc REQUIRED)
get_target_property(MVC_MIMALLOC_LOCATION mimalloc IMPORTED_LOCATION_RELWITHDEBINFO)
if(NOT MVC_MIMALLOC_LOCATION)
  get_target_property(MVC_MIMALLOC_LOCATION mimalloc IMPORTED_LOCATION)
endif()

function(mvc_link_mimalloc target)
  target_link_options(${target} PRIVATE
    "LINKER:--push-state,--no-as-needed" "${MVC_MIMALLOC_LOCATION}"
    "LINKER:--pop-state")
endfunction()
