# Names the files of a build from NAME instead of its source folder SOURCE
# and build folder BUILD, in the debug information and in __FILE__, so that
# the same sources build the same bytes in any folder; the build folder (the
# compiler's working folder) becomes NAME itself.
#
# A map matches the start of a file name as a string, not as a folder: the
# build folder's map, `SOURCE/b=NAME`, also takes `SOURCE/base/text.h` and
# would make it `NAME/ase/text.h`. GCC lets the last match win, clang 14 the
# longest, later clang the last; so a longer map after it, one for each
# character that can follow the build folder's name in a folder or file
# beside it (`SOURCE/ba=NAME/ba`), gives every such name back whole, whatever
# is added there later, and nothing beside the build folder is searched. The
# map `SOURCE/b/` is not one of them: that is the build folder itself. Names
# that go on with a character outside printable ASCII, or with `=`, which
# ends a map's first half, are not covered. Those maps sit in a response file
# of the build folder, so that a command line stays short enough to read.
# Sources in a folder whose name begins with the build folder's, beside it,
# take the source map last instead. Options given this way keep a folder
# name with spaces in one piece.
function(mvc_map_build_folders source build name)
  set(source_map "-ffile-prefix-map=${source}=${name}")
  set(build_map "-ffile-prefix-map=${build}=${name}")
  string(FIND "${source}" "${build}" source_at)
  string(FIND "${build}" "${source}/" build_at)
  if(source_at EQUAL 0)
    add_compile_options("${build_map}" "${source_map}")
    return()
  endif()
  add_compile_options("${source_map}" "${build_map}")
  if(NOT build_at EQUAL 0)
    return()
  endif()
  file(RELATIVE_PATH relative "${source}" "${build}")
  set(guards "")
  foreach(code RANGE 32 126)
    string(ASCII ${code} next)
    if(next STREQUAL "/" OR next STREQUAL "=")
      continue()
    endif()
    set(guard "-ffile-prefix-map=${build}${next}=${name}/${relative}${next}")
    # One quoted argument a line, as GCC and clang read a response file.
    string(REPLACE "\\" "\\\\" guard "${guard}")
    string(REPLACE "'" "\\'" guard "${guard}")
    string(APPEND guards "'${guard}'\n")
  endforeach()
  file(WRITE "${build}/prefix-maps.rsp" "${guards}")
  add_compile_options("@${build}/prefix-maps.rsp")
endfunction()
