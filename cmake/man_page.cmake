# Makes the programs' manual page from its source: fills in its date and the
# folders, and makes the lines of the DOS programs or the web page comments
# (@DOS@, @WEB@) where they are not built.
#   included: fill_manual_page(SOURCE TARGET) with ALTTOPC_DATE, DOS_BUILT,
#             WEB_BUILT, ALTTOPC_DOS_DIR, ALTTOPC_DATA_DIR and ALTTOPC_DOC_DIR set
#   as a script, to gzip it as Debian wants it, with no name or time in the
#   gzip header: cmake -DSOURCE=... -DTARGET=....gz and those variables
#   -DGZIP=... -P man_page.cmake
function(fill_manual_page source target)
  # The date as mdoc wants it: "December 26, 2026".
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date ${ALTTOPC_DATE})
  set(months January February March April May June July August September October November December)
  math(EXPR month "${CMAKE_MATCH_2} - 1")
  list(GET months ${month} month_name)
  math(EXPR day "${CMAKE_MATCH_3}")
  set(MANUAL_DATE "${month_name} ${day}, ${CMAKE_MATCH_1}")
  set(comment ".\\\" ")
  set(DOS "")
  if(NOT DOS_BUILT)
    set(DOS ${comment})
  endif()
  set(WEB "")
  if(NOT WEB_BUILT)
    set(WEB ${comment})
  endif()
  configure_file(${source} ${target} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND TARGET)
  string(REGEX REPLACE "\\.gz$" "" page_file ${TARGET})
  fill_manual_page(${SOURCE} ${page_file})
  execute_process(COMMAND ${GZIP} -9nf ${page_file} COMMAND_ERROR_IS_FATAL ANY)
endif()
