# Run by `cmake --install`: a prefix whose bin folder is not on PATH leaves
# the command and its manual page unfound (man looks beside PATH's folders),
# so the install says how to add it. A staged install (DESTDIR) is for a
# package, not for this PATH.
set(_mvc_bin "${CMAKE_INSTALL_PREFIX}/${MVC_INSTALL_BINDIR}")
string(REPLACE ":" ";" _mvc_path "$ENV{PATH}")
list(FIND _mvc_path "${_mvc_bin}" _mvc_on_path)
if("$ENV{DESTDIR}" STREQUAL "" AND _mvc_on_path EQUAL -1)
  message(STATUS "${_mvc_bin} is not on PATH; to run moon-version-check and "
    "read its manual page from there, add it, for example in ~/.profile:\n"
    "  export PATH=\"${_mvc_bin}:$PATH\"")
endif()
