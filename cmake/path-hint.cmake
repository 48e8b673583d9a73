# Run by scripts/install/install, last: a prefix whose bin folder is not on
# PATH leaves the command and its manual page unfound (man looks beside
# PATH's folders), so the install says how to add it. The folder is the one the
# executable was just installed to, as the install's own list of files says,
# so the hint follows wherever CMAKE_INSTALL_BINDIR puts it. A staged
# install (DESTDIR) is for a package, not for this PATH.
#
# The hint's lines keep CMake's "-- " mark: a line indented by two spaces is
# one to run as root, and this one is not.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(_mvc_bin "")
foreach(_mvc_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(_mvc_name "${_mvc_file}" NAME)
  if(_mvc_name STREQUAL "moon-version-check")
    get_filename_component(_mvc_bin "${_mvc_file}" DIRECTORY)
  endif()
endforeach()
string(REPLACE ":" ";" _mvc_path "$ENV{PATH}")
list(FIND _mvc_path "${_mvc_bin}" _mvc_on_path)
if(_mvc_bin STREQUAL "" OR NOT _mvc_on_path EQUAL -1)
  return()
endif()
# A folder that the shell would read inside double quotes is quoted whole.
if(_mvc_bin MATCHES "[$`\"\\]")
  string(REPLACE "'" "'\\''" _mvc_quoted "${_mvc_bin}")
  set(_mvc_export "export PATH='${_mvc_quoted}'\":$PATH\"")
else()
  set(_mvc_export "export PATH=\"${_mvc_bin}:$PATH\"")
endif()
# Debian's ~/.profile puts ~/.local/bin on PATH at login once it exists.
set(_mvc_profile "$ENV{HOME}/.profile")
set(_mvc_profile_adds_it FALSE)
if(_mvc_bin STREQUAL "$ENV{HOME}/.local/bin" AND EXISTS "${_mvc_profile}")
  file(READ "${_mvc_profile}" _mvc_profile_text)
  string(FIND "${_mvc_profile_text}" "$HOME/.local/bin" _mvc_at)
  if(NOT _mvc_at EQUAL -1)
    set(_mvc_profile_adds_it TRUE)
  endif()
endif()
if(_mvc_profile_adds_it)
  message(STATUS "${_mvc_bin} is not on PATH yet; ~/.profile puts it there "
    "at the next login. Until then, in this shell: ${_mvc_export}")
else()
  message(STATUS "${_mvc_bin} is not on PATH, so moon-version-check and its "
    "manual page are not found from there.")
  message(STATUS "To add it, put this line in ~/.profile and run it in this "
    "shell: ${_mvc_export}")
endif()
