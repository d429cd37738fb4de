# Makes one program's manual page from the one source of both: fills in the
# version, its date and the folders, leaves out the lines of the other
# program (the marker OMIT stands for) and, where the DOS programs or the web
# page are not built, their lines (@DOS@, @WEB@).
#   included: fill_manual_page(SOURCE TARGET PAGE) with PROJECT_VERSION,
#             ALTTOPC_DATE, DOS_BUILT, WEB_BUILT, ALTTOPC_DOS_DIR, ALTTOPC_DATA_DIR and
#             ALTTOPC_DOC_DIR set
#   as a script, to gzip it as Debian wants it, with no name or time in the
#   gzip header: cmake -DSOURCE=... -DTARGET=....gz -DPAGE=... and those
#   variables -DGZIP=... -P man_page.cmake
function(fill_manual_page source target page)
  set(OMIT "@OMIT@")
  set(ALTTOPC ${OMIT})
  set(PCTOALT ${OMIT})
  string(TOUPPER ${page} marker)
  set(${marker} "")
  set(DOS "")
  if(NOT DOS_BUILT)
    set(DOS ${OMIT})
  endif()
  set(WEB "")
  if(NOT WEB_BUILT)
    set(WEB ${OMIT})
  endif()
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REGEX REPLACE "(^|\n)@OMIT@[^\n]*" "" text "${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  file(WRITE ${target} "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND TARGET)
  string(REGEX REPLACE "\\.gz$" "" page_file ${TARGET})
  fill_manual_page(${SOURCE} ${page_file} ${PAGE})
  execute_process(COMMAND ${GZIP} -9nf ${page_file} COMMAND_ERROR_IS_FATAL ANY)
endif()
