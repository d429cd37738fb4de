# Run by CPack once the packages are made. CPack writes no Multi-Arch field,
# and starts every package's description with the summary of the whole
# project: the module's package is opened, given "Multi-Arch: same" (its
# copies for each architecture install side by side) and a description that
# starts with its own summary, and made again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/alttopc-gconv_[^/]*\\.deb$")
    continue()
  endif()
  set(unpacked ${package}.unpacked)
  file(REMOVE_RECURSE ${unpacked})
  execute_process(COMMAND dpkg-deb -R ${package} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${unpacked}/DEBIAN/control control)
  string(REPLACE "\nPriority:" "\nMulti-Arch: same\nPriority:" control "${control}")
  string(REGEX REPLACE "\nDescription: [^\n]*\n " "\nDescription: " control "${control}")
  file(WRITE ${unpacked}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${unpacked} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${unpacked})
endforeach()
