# Where `cmake --install` puts the door, and the Debian package CPack makes.
#
#   bin/torval (games/torval in the package)   the door
#   share/torval/                              the shipped game folder (data/)
#   share/doc/torval/                          README (for sysops), the sysop's guide, the texts guide
#   share/man/man6/torval.6                    the manual page (torval.6.gz in the package, with
#                                              share/doc/torval/copyright and changelog.gz)
#
# The binary finds share/torval next to itself (../share/torval), so an
# install under any prefix or DESTDIR works with `torval --init`.
include(GNUInstallDirs)

# Debian puts games in /usr/games; `cmake --install` keeps the usual bin/.
# The binary goes in as two components: `program` (bin/) for an install,
# `games` (games/, left out of a plain install) for the package.
install(TARGETS torval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
# The package's binary uses the distribution's shared libraries (Debian
# policy: a library's security update must reach every program using it),
# also where build/torval links them in (TORVAL_STATIC_LIBS).
if(TARGET torval_shared)
  install(TARGETS torval_shared RUNTIME DESTINATION games COMPONENT games EXCLUDE_FROM_ALL)
else()
  install(TARGETS torval RUNTIME DESTINATION games COMPONENT games EXCLUDE_FROM_ALL)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/torval COMPONENT share)
# The README a sysop gets is the one for sysops (debian/README); the source
# tree's README.md is for developers.
install(FILES ${CMAKE_SOURCE_DIR}/docs/SYSOP.md ${CMAKE_SOURCE_DIR}/docs/TEXTS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT share)
install(FILES ${CMAKE_SOURCE_DIR}/debian/README DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT share)
# A plain install keeps the manual page as it is; the package has it
# compressed, with the copyright file and the changelog Debian asks for
# (the `debian` component, made by the torval_debian_docs target).
install(FILES ${CMAKE_SOURCE_DIR}/docs/torval.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT manual)

# The package's maintainer: the packager's own, from TORVAL_MAINTAINER in
# the environment of scripts/package or of cmake.
set(TORVAL_MAINTAINER "$ENV{TORVAL_MAINTAINER}" CACHE STRING "the Debian package's Maintainer")
if(NOT TORVAL_MAINTAINER)
  set(TORVAL_MAINTAINER "Torval III Developers <torval-dev@lists.example.org>" CACHE STRING
      "the Debian package's Maintainer" FORCE)
endif()
# gzip is essential on Debian; without it the build says so and stops.
find_program(TORVAL_GZIP gzip REQUIRED)
string(TIMESTAMP TORVAL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(TORVAL_DEBIAN_DOCS ${CMAKE_BINARY_DIR}/debian/torval.6.gz ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${TORVAL_DEBIAN_DOCS}
  COMMAND ${TORVAL_GZIP} -9nc ${CMAKE_SOURCE_DIR}/docs/torval.6 > ${CMAKE_BINARY_DIR}/debian/torval.6.gz
  COMMAND ${TORVAL_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/torval.6 ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(torval_debian_docs ALL DEPENDS ${TORVAL_DEBIAN_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/debian/torval.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        COMPONENT debian EXCLUDE_FROM_ALL)
# The version has no Debian revision, so the package is a native one, whose
# changelog is changelog.gz.
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz ${CMAKE_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

target_compile_definitions(torvalcore PRIVATE
  TORVAL_INSTALL_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}/torval"
  TORVAL_INSTALL_DOCDIR="${CMAKE_INSTALL_FULL_DOCDIR}"
  TORVAL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  TORVAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torval)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TORVAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door game: build the best bulletin board in town")
# Lines of at most 79 columns: the control file keeps the line breaks, so
# dpkg -s and apt show read as written.
set(CPACK_PACKAGE_DESCRIPTION "Torval III is a door game for bulletin board systems on Linux: the caller
plays a would-be sysop who builds a board of their own, with a fixed number
of actions a day, ranked by score against the other players of the BBS.
Several nodes share one players file; callers play over telnet.
Tried under Synchronet 3.22, ENiGMA 0.5, Envy and WWIV 5.9; set-ups for
Mystic, Magicka and Talisman are documented but were not tried.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# What the binary links against, found by dpkg-shlibdeps (libtelnet2, libsqlite3-0, libsodium23, libc6,
# libstdc++6 ...); without dpkg-dev the known list is declared by hand.
find_program(TORVAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TORVAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtelnet2, libsqlite3-0, libsodium23, libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};share;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};games;/")
include(CPack)
