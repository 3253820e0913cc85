# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes from the same
# rules: the programs into bin/ with their manual pages, the example BBS directory into
# share/quipwall/, the README and the guides into share/doc/quipwall/.
include(GNUInstallDirs)

# The programs the package carries. Each has its manual page, docs/man/<program>.1; a program
# added here is installed with its page.
set(QW_PROGRAMS quipwall quipwall-sysop)
foreach(program IN LISTS QW_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Read-only once installed: a sysop copies it to the door's directory, where the wall is kept.
install(DIRECTORY examples/bbs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quipwall)
# The README with the guides and pictures it links to, laid out as in the sources so that its
# links hold where it is installed.
file(GLOB QW_DOCS CONFIGURE_DEPENDS docs/setup-*.md docs/*.png)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall)
install(FILES ${QW_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall/docs)

set(CPACK_PACKAGE_NAME quipwall)
# The door calls itself 2.0b2; "~" sorts a beta before the release it leads to.
set(CPACK_PACKAGE_VERSION "2.0~b2")
set(CPACK_PACKAGE_CONTACT "QuipWall developers <quipwall@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door: a shared wall of short two-line colour messages")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A door that a bulletin-board system starts for one caller with a drop file\n\
(DOOR.SYS, DOOR32.SYS, DORINFO and others). The caller reads the wall, may\n\
post a two-line colour message, and goes back to the BBS. RIP, AVATAR, ANSI\n\
and plain-ASCII callers, on standard I/O, a telnet socket, a serial line or a\n\
connection back to the BBS. With quipwall-sysop, the sysop's tool that lists,\n\
edits and deletes messages and exports the wall as a bulletin or a web page.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The C and C++ libraries the binary was linked with, as dpkg finds them (CPack needs
# dpkg-shlibdeps and file for that; scripts/deps.sh package installs both); where they are
# missing, the ones every Debian machine has.
find_program(QW_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QW_FILE file)
if(QW_DPKG_SHLIBDEPS AND QW_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
