# What `cmake --install` puts in place, which debian/rules packs too.
include(GNUInstallDirs)
# Folders are made 0755, not wider, whatever the umask of whoever installs
# or packs: an install for others is one that only its owner may change
# (scripts/install/install and debhelper open what a narrower umask shut).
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
