# Names the files of a build from NAME instead of its source folder SOURCE
# and build folder BUILD, in the debug information and in __FILE__, so that
# the same sources build the same bytes in any folder; the build folder (the
# compiler's working folder) becomes NAME itself.
#
# A map matches the start of a file name as a string, not as a folder: the
# build folder's map, `SOURCE/b=NAME`, also takes `SOURCE/base/text.h` and
# makes it `NAME/ase/text.h`. So every folder or file beside the build
# folder whose name begins with the build folder's, and that holds sources,
# gets a map of its own after it, a longer one: GCC lets the last match win,
# clang 14 the longest, later clang the last. Options given this way keep a
# folder name with spaces in one piece.
function(mvc_map_build_folders source build name)
  set(source_map "${source}=${name}")
  set(build_map "${build}=${name}")
  set(maps "${source_map}" "${build_map}")
  set(guards "")
  get_filename_component(parent "${build}" DIRECTORY)
  get_filename_component(build_name "${build}" NAME)
  file(GLOB siblings CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE "${parent}"
       "${parent}/*")
  foreach(sibling IN LISTS siblings)
    string(FIND "${sibling}" "${build_name}" at)
    set(path "${parent}/${sibling}")
    if(NOT at EQUAL 0 OR sibling STREQUAL build_name)
      continue()
    endif()
    string(FIND "${source}/" "${path}/" source_at)
    string(FIND "${path}" "${source}/" path_at)
    if(source_at EQUAL 0)
      # The sources are in it, or are it: their map comes last.
      set(maps "${build_map}" "${source_map}")
    elseif(path_at EQUAL 0)
      file(RELATIVE_PATH relative "${source}" "${path}")
      list(APPEND guards "${path}=${name}/${relative}")
    endif()
  endforeach()
  list(APPEND maps ${guards})
  list(TRANSFORM maps PREPEND "-ffile-prefix-map=")
  add_compile_options(${maps})
endfunction()
