# The zip for Windows users: one folder, alttopc-VERSION-windows-CPU, with
# the programs, the Windows readme, the licence and the chart as text
# with CR LF, the charmap, the web page and the samples. Nothing to install:
# unpack and run.
set(windows_name alttopc-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(windows_zip ${PROJECT_BINARY_DIR}/${windows_name}.zip)
set(windows_stage ${PROJECT_BINARY_DIR}/windows-package)
set(windows_folder ${windows_stage}/${windows_name})
set(windows_web_page)
if(web_page_built)
  set(windows_web_page ${web_page})
endif()
set(windows_samples)
foreach(sample menu.alt menu.pc invoice.pc invoice.alt)
  list(APPEND windows_samples ${PROJECT_SOURCE_DIR}/examples/${sample})
endforeach()
add_custom_command(OUTPUT ${windows_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${windows_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_folder}/examples
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:alttopc> $<TARGET_FILE:pctoalt> $<TARGET_FILE:altguess>
          $<TARGET_FILE:altconv>
          ${windows_folder}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/docs/README-windows.txt
          -DTARGET=${windows_folder}/README.txt -DCONFIGURE=ON
          -DPROJECT_VERSION=${PROJECT_VERSION} -DWINDOWS_FOLDER=${windows_name}
          -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE
          -DTARGET=${windows_folder}/LICENSE.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/docs/tables.txt
          -DTARGET=${windows_folder}/TABLES.TXT -DBOM=ON -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${alternate_charmap} ${windows_web_page} ${windows_folder}
  COMMAND ${CMAKE_COMMAND} -E copy ${windows_samples} ${windows_folder}/examples
  COMMAND ${CMAKE_COMMAND} -E chdir ${windows_stage}
          ${CMAKE_COMMAND} -E tar cf ${windows_zip} --format=zip --mtime=${ALTTOPC_DATE}
          ${windows_name}
  DEPENDS alttopc pctoalt altguess altconv docs/README-windows.txt LICENSE docs/tables.txt ${alternate_charmap} ${windows_web_page}
          ${windows_samples} cmake/crlf.cmake
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${windows_zip})
# The page is made in another folder's rules: without this, a parallel build
# may make the zip before the page, or fail for want of it.
if(web_page_built)
  add_dependencies(windows_package web)
endif()
