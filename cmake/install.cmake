# What `cmake --install` puts where, and the Debian package and the tarball
# that CPack makes of it.
set(ALTTOPC_MAINTAINER "alttopc developers <alttopc@example.org>"
  CACHE STRING "The packages' maintainer, as Name <address>")
find_program(GZIP gzip REQUIRED)

install(TARGETS alttopc pctoalt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages carry the version, its date and where the DOS programs are:
# filled in once for the build tree, and again at install time, when the
# prefix is known (CPack installs under another), then compressed as Debian
# wants them, with no name or time in the header. A tarball unpacks anywhere.
# Each line of the pages' DOS section begins with @DOS@: nothing where the DOS
# programs are built, a comment where they are not.
set(ALTTOPC_DOS_DIR ${CMAKE_INSTALL_FULL_DATADIR}/alttopc/dos)
set(ALTTOPC_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/alttopc)
set(ALTTOPC_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(DOS "")
if(NOT dos_programs_built)
  set(DOS [[.\" ]])
endif()
foreach(page alttopc pctoalt)
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
  set(installed_page ${CMAKE_CURRENT_BINARY_DIR}/man/installed/${page}.1)
  install(CODE "
    set(PROJECT_VERSION ${PROJECT_VERSION})
    set(ALTTOPC_DATE ${ALTTOPC_DATE})
    set(DOS [[${DOS}]])
    set(ALTTOPC_DOS_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/alttopc/dos\")
    set(ALTTOPC_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/alttopc\")
    set(ALTTOPC_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/?$\")
      set(ALTTOPC_DOS_DIR ${CMAKE_INSTALL_DATADIR}/alttopc/dos)
      set(ALTTOPC_DATA_DIR ${CMAKE_INSTALL_DATADIR}/alttopc)
      set(ALTTOPC_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
    endif()
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1.in ${installed_page} @ONLY)
    execute_process(COMMAND ${GZIP} -9nf ${installed_page} COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${installed_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The documents: the README, the chart of the tables, the samples, the
# licence (as Debian's machine-readable copyright file too) and the changes.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(cmake/changelog.in ${changelog} @ONLY)
install(CODE "execute_process(COMMAND ${GZIP} -9nf -k ${changelog} COMMAND_ERROR_IS_FATAL ANY)")
# The installed README begins where the reader of an installed package does:
# the build and test commands at the top of the source's are left out.
# The documents it links to lie beside it there.
file(READ README.md readme)
string(FIND "${readme}" "## What they are for" users_start)
string(SUBSTRING "${readme}" ${users_start} -1 readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "# alttopc and pctoalt\n\n${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md docs/tables.md docs/building.md
  docs/internals.md cmake/copyright ${changelog}.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The DOS manual beside the DOS programs' documents, with its version filled in.
configure_file(docs/ALTTOPC.TXT ${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The charmap, for iconv.
install(FILES ${alternate_charmap} DESTINATION ${CMAKE_INSTALL_DATADIR}/alttopc)
# The web page, opened from the file.
if(web_page_built)
  install(FILES ${web_page} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES examples/menu.alt examples/menu.pc examples/invoice.pc examples/invoice.alt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME alttopc)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate files between two 8-bit character sets")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "alttopc translates a file byte for byte from the alternate character set
(ASCII, control codes at 80h-9Fh, accented Latin letters and signs at
A0h-FFh) into the PC character set, code page 437; pctoalt translates the
other way. Both go through fixed tables of 256 entries, refuse to overwrite
their own source, and report every failure in one line with an exit status.")
if(dos_programs_built)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "

The package also holds ALTTOPC.COM and PCTOALT.COM, the same programs for
MS-DOS 2.0 or later on any PC from the 8086 on.")
endif()
set(CPACK_PACKAGE_CONTACT "${ALTTOPC_MAINTAINER}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_layout.cmake)
# A source package is the tree as committed, without what builds and tests
# leave in it.
set(CPACK_SOURCE_GENERATOR TGZ)
# The README's first command leaves menu.pc at the top of the tree; only that
# one is left out, not examples/menu.pc. The patterns see whole paths.
set(CPACK_SOURCE_IGNORE_FILES
  "/\\\\.git/" "/\\\\.gitignore$" "/build[^/]*/" "/node_modules/" "/__pycache__/"
  "^${PROJECT_SOURCE_DIR}/menu\\\\.pc$" "/Testing/" "\\\\.swp$" "~$")
include(CPack)
