# Included into mimalloc's own build (CMAKE_PROJECT_INCLUDE): the paths in its
# object name the source package, not the folder it was built in, so that
# the static executable is the same from any folder. Options given this way
# keep a folder name with spaces in one piece.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=mimalloc"
                    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=mimalloc")
