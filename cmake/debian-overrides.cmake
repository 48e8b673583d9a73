# Run by CPack once the files are staged: lintian's overrides belong in the
# Debian package only, not in every prefix that `cmake --install` fills.
set(_overrides "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/lintian/overrides")
file(MAKE_DIRECTORY "${_overrides}")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/lintian-overrides"
  "${_overrides}/moon-version-check")
