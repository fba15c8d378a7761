# Installing and packaging. `cmake --install` puts the two programs (their own
# folders install them), their man pages, the README and the copyright file
# under the prefix; `cpack -G DEB` makes a Debian package of the same files.
# The man pages are installed gzipped with gzip -9n, as Debian policy asks
# (-n keeps the build time out, so the package is reproducible).
find_program(VELLUM_GZIP gzip REQUIRED)
set(vellum_man_pages)
foreach(page vellumtracker.1 vellumtracker-mkcat.1)
  set(gzipped ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gzipped}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${VELLUM_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/${page} > ${gzipped}
                     DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page} VERBATIM)
  list(APPEND vellum_man_pages ${gzipped})
endforeach()
add_custom_target(vellum_man_pages ALL DEPENDS ${vellum_man_pages})
install(FILES ${vellum_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The door as a service, all of it disabled until the sysop turns it on: the
# socket unit and its per-caller service (systemd), the settings both read,
# the script for boards that hand a drop file (and for inetd), and the inetd
# line. vellumtracker(1) documents each; the script's page is that one.
set(vellum_packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${vellum_packaging}/vellumtracker-door.socket
              ${vellum_packaging}/vellumtracker-door@.service
        DESTINATION lib/systemd/system)
install(FILES ${vellum_packaging}/vellumtracker-door.default
        DESTINATION /etc/default RENAME vellumtracker-door)
install(PROGRAMS ${vellum_packaging}/vellumtracker-door DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${vellum_packaging}/vellumtracker-door.inetd
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
file(CREATE_LINK vellumtracker.1.gz ${CMAKE_BINARY_DIR}/man/vellumtracker-door.1.gz SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/man/vellumtracker-door.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The changelog, gzipped as the man pages are; a native package's is
# changelog.gz.
set(vellum_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${vellum_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND ${VELLUM_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${vellum_changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(vellum_changelog ALL DEPENDS ${vellum_changelog})
install(FILES ${vellum_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(VELLUM_PACKAGE_MAINTAINER "Vellumtracker maintainers <maintainers@vellumtracker.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME vellumtracker)
set(CPACK_PACKAGE_VENDOR "Vellumtracker")
set(CPACK_PACKAGE_CONTACT "${VELLUM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue viewer for a bulletin board's CD-ROM file listings")
set(CPACK_PACKAGE_DESCRIPTION "\
Vellumtracker browses the file listings of a bulletin board's two CD-ROM
discs in a terminal: pick a disc and one of its 99 directories, page through
the directory's listing, tag lines, and print a listing or the tagged lines
as numbered 66-line pages, to a printer, a spooler or a file.
vellumtracker find searches the listings of both discs from the shell, and
vellumtracker-mkcat builds a disc's catalogue archive from its folder tree.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLUM_PACKAGE_MAINTAINER}")
# The programs the two run: unzip unpacks every listing, zip writes
# vellumtracker-mkcat's archives, lp (cups-client) is the default printer, arj
# and nomarch read the descriptions of ARJ and ARC archives. The
# libraries are added when cpack runs (see the file below); only CPACK_
# variables reach cpack.
set(CPACK_VELLUM_PROGRAM_DEPENDS "unzip, zip")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, nomarch")
# The settings file is the sysop's: an upgrade keeps their changes.
set(vellum_conffiles ${CMAKE_BINARY_DIR}/debian-control/conffiles)
file(WRITE ${vellum_conffiles} "/etc/default/vellumtracker-door\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${vellum_conffiles})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingAtCpackTime.cmake)

include(CPack)
