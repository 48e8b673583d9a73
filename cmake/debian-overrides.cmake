# Run by CPack once the files are staged, for what belongs in the Debian
# package only, not in every prefix that `cmake --install` fills: lintian's
# overrides, and the Debian changelog, whose first entry names the package's
# own version (the release it was built for included).
set(_root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share")
file(MAKE_DIRECTORY "${_root}/lintian/overrides")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/lintian-overrides"
  "${_root}/lintian/overrides/moon-version-check")

set(_version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/changelog" _changelog)
string(REGEX REPLACE "^moon-version-check \\([^)]*\\)"
  "moon-version-check (${_version})" _changelog "${_changelog}")
set(_debian_changelog "${_root}/doc/moon-version-check/changelog.Debian")
file(WRITE "${_debian_changelog}" "${_changelog}")
execute_process(COMMAND gzip -9nf "${_debian_changelog}"
  RESULT_VARIABLE _gzip_failed)
if(_gzip_failed)
  message(FATAL_ERROR "cannot compress ${_debian_changelog}")
endif()
# Made here, these follow the umask of whoever packs, and the copy the mode
# of the checkout's file: the package has Debian's modes whatever those are.
file(CHMOD "${_root}/lintian" "${_root}/lintian/overrides"
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(CHMOD "${_root}/lintian/overrides/moon-version-check" "${_debian_changelog}.gz"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
