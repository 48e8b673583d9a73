# What `cmake --install` puts in place, which debian/rules packs too.
include(GNUInstallDirs)
# Folders are made 0755 whatever the umask of whoever installs or packs: an
# install for others is one that they can read.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS moon-version-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The linker's own record of what it took, archive member by member: the
# release's notices and bill of materials are made from it.
target_link_options(moon-version-check PRIVATE
  "LINKER:-Map=${CMAKE_BINARY_DIR}/cmd/main/moon-version-check.map")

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

# Last of all, so that it is the last line an install prints.
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/path-hint.cmake)
