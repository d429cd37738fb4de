# A Debian package installs under /usr; a tarball holds bin/, share/ and the
# rest at its top, to be unpacked under any prefix. The tarball installs
# through DESTDIR, so that the install step sees the prefix "/".
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /)
endif()
