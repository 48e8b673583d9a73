# Included into mimalloc's own build (CMAKE_PROJECT_INCLUDE): the paths in its
# object name the source package, not the folder it was built in, so that
# the static executable is the same from any folder.
include("${CMAKE_CURRENT_LIST_DIR}/prefix-maps.cmake")
mvc_map_build_folders("${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}" mimalloc)
