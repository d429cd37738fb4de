# What `cmake --install` puts where, and the Debian package and the tarball
# that CPack makes of it.
set(ALTTOPC_MAINTAINER "alttopc developers <alttopc@example.org>"
  CACHE STRING "The packages' maintainer, as Name <address>")
find_program(GZIP gzip REQUIRED)

install(TARGETS alttopc pctoalt altguess RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET altconv)
  install(TARGETS altconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# altguess's and altconv's pages name no place, and are the same for every
# install.
set(altguess_page ${CMAKE_CURRENT_BINARY_DIR}/man/altguess.1.gz)
set(altconv_page ${CMAKE_CURRENT_BINARY_DIR}/man/altconv.1.gz)
foreach(name altguess altconv)
  add_custom_command(OUTPUT ${${name}_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/man/${name}.1 > ${${name}_page}
    DEPENDS man/${name}.1
    VERBATIM)
endforeach()
install(FILES ${altguess_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET altconv)
  install(FILES ${altconv_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The programs' manual page carries its date and where the charmap and the
# DOS programs are (cmake/man_page.cmake). It is filled in for the build
# tree, and at build time for each place that an install may put it: the
# prefix that the build was configured for, /usr for the Debian package, and
# folders relative to the prefix for any other, as for the tarball that
# unpacks anywhere; each gzipped as Debian wants it. The install copies the
# one that fits, as alttopc(1), with pctoalt(1) a link to it, and writes
# nothing into the build tree.
include(cmake/man_page.cmake)
set(DOS_BUILT ${dos_programs_built})
set(WEB_BUILT ${web_page_built})
set(installed_pages_dir ${CMAKE_CURRENT_BINARY_DIR}/man/installed)
set(configured_prefix ${CMAKE_INSTALL_PREFIX})
set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/man/alttopc.1.in)
set(installed_pages ${altguess_page} ${altconv_page})
foreach(variant configured usr relative)
  if(variant STREQUAL "configured")
    set(prefix "${configured_prefix}/")
  elseif(variant STREQUAL "usr")
    set(prefix "/usr/")
  else()
    set(prefix "")
  endif()
  set(target ${installed_pages_dir}/${variant}/alttopc.1.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${installed_pages_dir}/${variant}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page_source} -DTARGET=${target}
            -DALTTOPC_DATE=${ALTTOPC_DATE} -DDOS_BUILT=${DOS_BUILT} -DWEB_BUILT=${WEB_BUILT}
            -DALTTOPC_DOS_DIR=${prefix}${CMAKE_INSTALL_DATADIR}/alttopc/dos
            -DALTTOPC_DATA_DIR=${prefix}${CMAKE_INSTALL_DATADIR}/alttopc
            -DALTTOPC_DOC_DIR=${prefix}${CMAKE_INSTALL_DOCDIR} -DGZIP=${GZIP}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${page_source} cmake/man_page.cmake
    VERBATIM)
  list(APPEND installed_pages ${target})
endforeach()
# The page of the build tree, for `man -l` and the tests.
set(ALTTOPC_DOS_DIR ${CMAKE_INSTALL_FULL_DATADIR}/alttopc/dos)
set(ALTTOPC_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/alttopc)
set(ALTTOPC_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
fill_manual_page(${page_source} ${CMAKE_CURRENT_BINARY_DIR}/man/alttopc.1)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${configured_prefix}\")
    set(variant configured)
  elseif(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(variant usr)
  else()
    set(variant relative)
  endif()
  set(pages \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  file(INSTALL ${installed_pages_dir}/\${variant}/alttopc.1.gz DESTINATION \"\${pages}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${pages}/pctoalt.1.gz\")
  file(CREATE_LINK alttopc.1.gz \"\$ENV{DESTDIR}\${pages}/pctoalt.1.gz\" SYMBOLIC)")

# The documents: the README, the chart of the tables, the samples, the
# licence (as Debian's machine-readable copyright file too) and the changes.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
configure_file(cmake/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${GZIP} -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(installed_documents ALL DEPENDS ${installed_pages} ${changelog}.gz
  ${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT)
# The installed README is the source's for a reader of the installed
# package: without the commands that build from the source, the markers that
# the tests find the recipes by, and with every link to a file installed
# beside it.
file(READ README.md readme)
string(REGEX REPLACE "\n## Building from source\n.*\n## Use\n" "\n## Use\n" readme "${readme}")
string(REGEX REPLACE "\n *<!-- (recipe|vim): [^>]* -->\n" "\n" readme "${readme}")
string(REGEX REPLACE "A release is the folder that [^;]*; it holds" "A release holds" readme "${readme}")
string(REPLACE "Each of these runs in the test command, in this order, in one folder.\n\n" ""
  readme "${readme}")
string(REPLACE " (see [Building from\nsource](#building-from-source))" "" readme "${readme}")
string(REPLACE "[docs/README-windows.txt](docs/README-windows.txt)" "`README.txt`, in the zip"
  readme "${readme}")
string(REPLACE "[man/alttopc.1.in](man/alttopc.1.in) (`man alttopc` once installed)"
  "`man alttopc`" readme "${readme}")
string(REPLACE "[man/altguess.1](man/altguess.1)" "`man altguess`" readme "${readme}")
string(REPLACE "[man/altconv.1](man/altconv.1)" "`man altconv`" readme "${readme}")
string(REPLACE "[LICENSE](LICENSE)" "[copyright](copyright)" readme "${readme}")
string(REGEX REPLACE "\\[docs/([^]]*)\\]\\(docs/" "[\\1](" readme "${readme}")
string(REPLACE "](docs/" "](" readme "${readme}")
string(REPLACE "[bench/RESULTS.md](bench/RESULTS.md)" "[RESULTS.md](RESULTS.md)" readme "${readme}")
string(REGEX REPLACE "[ \n]+\\(in[ \n]the[ \n]build:[ \n]`build/alternate.charmap`\\)" "" readme "${readme}")
if(NOT dos_programs_built)
  string(REPLACE "the DOS programs and the web page" "and the web page" readme "${readme}")
  string(REGEX REPLACE "\n\\| MS-DOS [^\n]*" "" readme "${readme}")
  string(REGEX REPLACE "\n- [*][*]DOS[*][*]:[^\n]*(\n  [^\n]*)*" "" readme "${readme}")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "${readme}")
# The chart, without the line that tells the source's reader how to make it.
file(READ docs/tables.md chart)
string(REGEX REPLACE "\n\nPrinted by `table_chart`[^\n]*\n[^\n]*\n[^\n]*\n" "\n\n" chart "${chart}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/tables.md "${chart}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md docs/tables.md)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/tables.md
  docs/building.md docs/internals.md docs/architecture.md bench/RESULTS.md docs/page.png
  cmake/copyright ${changelog}.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The DOS manual as DOS users get it, with CR LF, where the DOS programs are.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/docs/ALTTOPC.TXT
          -DTARGET=${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT -DCONFIGURE=ON
          -DPROJECT_VERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf.cmake
  DEPENDS docs/ALTTOPC.TXT cmake/crlf.cmake
  VERBATIM)
if(dos_programs_built)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ALTTOPC.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The charmap, for iconv.
install(FILES ${alternate_charmap} DESTINATION ${CMAKE_INSTALL_DATADIR}/alttopc)
# The web page, opened from the file.
if(web_page_built)
  install(FILES ${web_page} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES examples/menu.alt examples/menu.pc examples/invoice.pc examples/invoice.alt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The module for glibc's iconv, where glibc looks for it: the folder of
# conversion modules of the architecture (Debian's multiarch folder), with
# its configuration in gconv-modules.d, which iconvconfig reads.
if(gconv_module_built)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(gconv_install_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/gconv)
  else()
    set(gconv_install_dir ${CMAKE_INSTALL_LIBDIR}/gconv)
  endif()
  install(TARGETS gconv_module LIBRARY DESTINATION ${gconv_install_dir} COMPONENT gconv)
  install(FILES platform/glibc/gconv-modules DESTINATION ${gconv_install_dir}/gconv-modules.d
    RENAME alttopc.conf COMPONENT gconv)
  install(FILES cmake/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/alttopc-gconv COMPONENT gconv)
  set(gconv_installed_dir /usr/${gconv_install_dir})
  foreach(script preinst postinst postrm triggers)
    configure_file(cmake/gconv-package/${script}.in ${CMAKE_CURRENT_BINARY_DIR}/gconv-package/${script} @ONLY)
  endforeach()
endif()

# The codec for Python, in the folder of Python modules that every Python 3
# of Debian reads, in a package of its own: it needs Python, which neither
# the programs nor iconv's module do.
if(python_codec_built)
  install(FILES ${python_codec} tools/alternate_codec.pth DESTINATION lib/python3/dist-packages
    COMPONENT python)
  install(FILES cmake/copyright ${changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-alttopc COMPONENT python)
endif()

set(CPACK_PACKAGE_NAME alttopc)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate files between two 8-bit character sets")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "alttopc translates a file byte for byte from the alternate character set
(ASCII, control codes at 80h-9Fh, accented Latin letters and signs at
A0h-FFh) into the PC character set, code page 437; pctoalt translates the
other way. Both go through fixed tables of 256 entries, refuse to overwrite
their own source, and report every failure in one line with an exit status.
altguess says which set each file is in: the alternate set, the PC set,
UTF-8, another set, or not text; altconv converts a file or a whole folder
into a new one, each file from its own set, into UTF-8 or either set.

The package also holds the set's charmap, which glibc's iconv reads by its
path for UTF-8 both ways (${CMAKE_INSTALL_FULL_DATADIR}/alttopc/alternate.charmap).")
if(web_page_built)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
It holds alttopc.html too, one web page that converts files in a browser,
offline, with nothing installed.")
endif()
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME alttopc)
set(CPACK_COMPONENTS_ALL programs)
if(gconv_module_built)
  list(APPEND CPACK_COMPONENTS_ALL gconv)
  set(CPACK_DEBIAN_GCONV_PACKAGE_NAME alttopc-gconv)
  set(CPACK_DEBIAN_GCONV_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_GCONV_DESCRIPTION "alternate character set for the GNU C library's iconv
A conversion module that makes the alternate character set of alttopc
known to glibc by the name ALTERNATE, so that iconv, vim, git and every
program that uses iconv(3) read and write it. With //TRANSLIT, text of
today comes into the set with each character it lacks replaced by the
nearest it holds: typographic quotation marks and dashes, the euro sign,
ligatures and letters with other accents.")
  set(CPACK_DEBIAN_GCONV_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/gconv-package/preinst
    ${CMAKE_CURRENT_BINARY_DIR}/gconv-package/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/gconv-package/postrm ${CMAKE_CURRENT_BINARY_DIR}/gconv-package/triggers)
  set(CPACK_DEBIAN_GCONV_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
endif()
if(gconv_module_built OR python_codec_built)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/gconv-package/control.cmake)
endif()
if(python_codec_built)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-alttopc)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS python3)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "alternate character set of alttopc as a Python codec
The module alternate_codec: once imported, Python knows the alternate
character set of alttopc by the name 'alternate', for bytes.decode,
str.encode and open(), and the error handler 'alternate-translit' writes
each character of today that the set lacks as iconv's //TRANSLIT does
with the module of alttopc-gconv.")
endif()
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
