# What `cmake --install` puts in place, and the Debian package made of it.
include(GNUInstallDirs)
# Folders are made 0755 whatever the umask of whoever installs or packs: an
# install for others is one that they can read.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS moon-version-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The linker's own record of what it took, beside the executable.
include(${CMAKE_CURRENT_LIST_DIR}/linker-map.cmake)
mvc_linker_map(moon-version-check
  "${CMAKE_BINARY_DIR}/cmd/main/moon-version-check.map")

# Manual pages are installed compressed, as Debian's are.
set(MVC_MANPAGE ${CMAKE_BINARY_DIR}/man/moon-version-check.1)
add_custom_command(
  OUTPUT ${MVC_MANPAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/moon-version-check.1 ${MVC_MANPAGE}
  COMMAND gzip -9nf ${MVC_MANPAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/moon-version-check.1
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${MVC_MANPAGE}.gz)
install(FILES ${MVC_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/schema/report.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/moon-version-check)

# The licence in Debian's machine-readable form, and the changelog,
# compressed as Debian's are.
set(MVC_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(
  OUTPUT ${MVC_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${MVC_CHANGELOG}
  COMMAND gzip -9nf ${MVC_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${MVC_CHANGELOG}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${MVC_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The PATH hint (cmake/path-hint.cmake) is printed by scripts/install/install,
# last, once the install is copied from where CMake put it.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME moon-version-check)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package depends on the libraries of the release that built it (libc6,
# and libmimalloc2.0 on Debian 12 but libmimalloc3 on 13), so its version
# says which release that is, as third-party repositories do: 0.1.0-1~deb13.
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/setup/debian-release"
  OUTPUT_VARIABLE _mvc_debian_number OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(_mvc_debian_release "")
if(_mvc_debian_number)
  set(_mvc_debian_release "~deb${_mvc_debian_number}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE "1${_mvc_debian_release}")
set(CPACK_PACKAGE_CONTACT "moon-version-check developers <dev@moon-version-check.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "report the installed moon version as JSON and check it against bounds")
set(CPACK_PACKAGE_DESCRIPTION "moon-version-check runs 'moon --version', reads the version triple at the
first digit of what it prints, writes one JSON report to standard output
and exits with status 1 only when the version lies outside the bounds in
MOONBIT_CHECK_MIN or MOONBIT_CHECK_MAX. It is meant for build scripts and
CI jobs.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The dependencies come from the libraries the executable is linked with:
# libc and mimalloc's runtime.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The executable keeps its debugging information: a fatal internal error
# lists the call stack from it.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-overrides.cmake)
include(CPack)
