# The zip for Windows users: the two programs, the README and the licence as
# text with CR LF line ends. Nothing to install: unpack and run.
set(windows_zip ${PROJECT_BINARY_DIR}/alttopc-${PROJECT_VERSION}-windows-x86_64.zip)
set(windows_folder ${PROJECT_BINARY_DIR}/windows-package)
add_custom_command(OUTPUT ${windows_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${windows_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_folder}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:alttopc> $<TARGET_FILE:pctoalt> ${windows_folder}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
          -DTARGET=${windows_folder}/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE
          -DTARGET=${windows_folder}/LICENSE.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E chdir ${windows_folder}
          ${CMAKE_COMMAND} -E tar cf ${windows_zip} --format=zip --mtime=${ALTTOPC_DATE}
          alttopc.exe pctoalt.exe README.txt LICENSE.txt
  DEPENDS alttopc pctoalt README.md LICENSE cmake/crlf.cmake
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${windows_zip})
