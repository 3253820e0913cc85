# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes from the same
# rules: the programs into bin/ with their manual pages, the example BBS directory into
# share/quipwall/, the README, the guides, the copyright and the changelog into
# share/doc/quipwall/.
include(GNUInstallDirs)

# The door calls itself 2.0b2; "~" sorts a beta before the release it leads to.
set(QW_DEB_VERSION "2.0~b2")

# gzip -9n, as Debian wants manual pages and changelogs: no name or time stamp in the file, so
# the same page always gives the same bytes. Without gzip the pages are installed as they are.
find_program(QW_GZIP gzip)
set(QW_GZIPPED)
function(qw_gzip source name)
  set(copy ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${QW_GZIP} -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  set(QW_GZIPPED ${QW_GZIPPED} ${copy}.gz PARENT_SCOPE)
endfunction()

# The programs the package carries. Each has its manual page, docs/man/<program>.1; a program
# added here is installed with its page.
set(QW_PROGRAMS quipwall quipwall-sysop)
foreach(program IN LISTS QW_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  if(QW_GZIP)
    qw_gzip(${page} ${program}.1)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The hardening Debian builds its packages with, for the door that reads every caller's bytes
# and the tool beside it: checked copies where the compiler knows a buffer's size (which
# needs optimisation, so not in a Debug build), and relocations made read-only at start-up.
# The sanitizer and fuzz builds check more than this and are left as they are.
if(NOT QW_SANITIZE AND NOT QW_FUZZ)
  foreach(target kit door wall sysop ${QW_PROGRAMS})
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
  foreach(program IN LISTS QW_PROGRAMS)
    target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endforeach()
endif()

# The copyright in Debian's machine-readable form, and the package's changelog.
configure_file(cmake/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.in @ONLY)
install(FILES cmake/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall)
if(QW_GZIP)
  qw_gzip(${PROJECT_BINARY_DIR}/packaging/changelog.in changelog)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall)
else()
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.in DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall
          RENAME changelog)
endif()
# Made with the programs, so that a build of the door alone can be installed too.
if(QW_GZIPPED)
  add_custom_target(packaging_files ALL DEPENDS ${QW_GZIPPED})
  foreach(program IN LISTS QW_PROGRAMS)
    add_dependencies(${program} packaging_files)
  endforeach()
endif()

# Read-only once installed: a sysop copies it to the door's directory, where the wall is kept.
install(DIRECTORY examples/bbs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quipwall)
# The README with the guides and pictures it links to, laid out as in the sources so that its
# links hold where it is installed.
file(GLOB QW_DOCS CONFIGURE_DEPENDS docs/setup-*.md docs/*.png)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall)
install(FILES ${QW_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quipwall/docs)

set(CPACK_PACKAGE_NAME quipwall)
set(CPACK_PACKAGE_VERSION ${QW_DEB_VERSION})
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
# A cross build for an ARM board (scripts/cross.sh) is packaged for the board's architecture;
# this machine's dpkg knows none of the board's libraries, so its Depends are fixed: the C
# library of Debian 12 (which the script checks against the binaries' symbol versions) and
# the C++ runtime of its GCC 12.
find_program(QW_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(QW_FILE file)
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
elseif(QW_DPKG_SHLIBDEPS AND QW_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
