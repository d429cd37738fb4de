# Run by CPack once the packages are made. CPack writes no Multi-Arch field,
# and starts every package's description with the summary of the whole
# project: the module's and the Python codec's packages are opened, given a
# description that starts with their own summary (the module's also
# "Multi-Arch: same": its copies for each architecture install side by
# side), and made again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/(alttopc-gconv|python3-alttopc)_[^/]*\\.deb$")
    continue()
  endif()
  set(unpacked ${package}.unpacked)
  file(REMOVE_RECURSE ${unpacked})
  execute_process(COMMAND dpkg-deb -R ${package} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${unpacked}/DEBIAN/control control)
  if(package MATCHES "/alttopc-gconv_")
    string(REPLACE "\nPriority:" "\nMulti-Arch: same\nPriority:" control "${control}")
  endif()
  string(REGEX REPLACE "\nDescription: [^\n]*\n " "\nDescription: " control "${control}")
  file(WRITE ${unpacked}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${unpacked} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${unpacked})
endforeach()
