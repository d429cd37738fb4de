# Makes the package for DOS users from the built programs: ALTTOPC.ZIP in the
# FreeDOS layout (APPINFO/, BIN/, DOC/ALTTOPC/), and ALTTOPC.IMA, a 1.44 MB
# floppy image with the same files at its root. Text files get CR LF.
#   cmake -DSOURCE_DIR=... -DDOS_DIR=... -DVERSION=... -DDATE=... -DCHARMAP=...
#         -P dos_package.cmake
set(package ${DOS_DIR}/package)
file(REMOVE_RECURSE ${package})
file(MAKE_DIRECTORY ${package}/APPINFO ${package}/BIN ${package}/DOC/ALTTOPC)

set(PROJECT_VERSION ${VERSION})
set(ALTTOPC_DATE ${DATE})
function(write_dos_text source target)
  set(SOURCE ${source})
  set(TARGET ${target})
  set(CONFIGURE ON)
  include(${CMAKE_CURRENT_LIST_DIR}/crlf.cmake)
endfunction()

write_dos_text(${SOURCE_DIR}/cmake/ALTTOPC.LSM.in ${package}/APPINFO/ALTTOPC.LSM)
write_dos_text(${SOURCE_DIR}/docs/ALTTOPC.TXT ${package}/DOC/ALTTOPC/ALTTOPC.TXT)
write_dos_text(${SOURCE_DIR}/LICENSE ${package}/DOC/ALTTOPC/LICENSE.TXT)
# The alternate set's charmap, as a document: iconv reads it on another system.
write_dos_text(${CHARMAP} ${package}/DOC/ALTTOPC/CHARMAP.TXT)
file(COPY ${DOS_DIR}/ALTTOPC.COM ${DOS_DIR}/PCTOALT.COM DESTINATION ${package}/BIN)

# The manual's batch files, beside the programs, as it shows them (its
# indented blocks that begin with @ECHO OFF): TOPC.BAT, TOALT.BAT (the same
# with PCTOALT, which the manual describes) and CONVERT.BAT.
file(READ ${SOURCE_DIR}/docs/ALTTOPC.TXT manual)
string(REGEX MATCHALL "\n  @ECHO OFF\n(  [^\n]*\n)*" blocks "${manual}")
set(batches_found "")
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "\n  " "\n" block "${block}")
  string(SUBSTRING "${block}" 1 -1 block)
  string(REPLACE "\n" "\r\n" block "${block}")
  if(block MATCHES "ALTTOPC %1 %2")
    file(WRITE ${package}/BIN/TOPC.BAT "${block}")
    string(REPLACE "ALTTOPC" "PCTOALT" toalt "${block}")
    string(REPLACE "Usage: TOPC" "Usage: TOALT" toalt "${toalt}")
    file(WRITE ${package}/BIN/TOALT.BAT "${toalt}")
    string(APPEND batches_found "TOPC")
  elseif(block MATCHES "CALL TOPC")
    file(WRITE ${package}/BIN/CONVERT.BAT "${block}")
    string(APPEND batches_found "CONVERT")
  endif()
endforeach()
if(NOT batches_found STREQUAL "TOPCCONVERT")
  message(FATAL_ERROR "docs/ALTTOPC.TXT does not show TOPC.BAT and then CONVERT.BAT: ${batches_found}")
endif()
foreach(sample menu.alt menu.pc invoice.pc invoice.alt)
  string(TOUPPER ${sample} name)
  file(COPY_FILE ${SOURCE_DIR}/examples/${sample} ${package}/DOC/ALTTOPC/${name})
endforeach()

file(REMOVE ${DOS_DIR}/ALTTOPC.ZIP ${DOS_DIR}/ALTTOPC.IMA)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${DOS_DIR}/ALTTOPC.ZIP --format=zip --mtime=${DATE}
          APPINFO BIN DOC
  WORKING_DIRECTORY ${package}
  COMMAND_ERROR_IS_FATAL ANY)

find_program(MFORMAT mformat)
find_program(MCOPY mcopy)
if(NOT MFORMAT OR NOT MCOPY)
  message(FATAL_ERROR "mtools (mformat, mcopy) is needed for the floppy image")
endif()
# The same bytes from the same sources: a fixed serial number, the files in
# order, each with the release's date (mtools takes the volume label's from
# SOURCE_DATE_EPOCH).
file(GLOB floppy_files ${package}/BIN/* ${package}/DOC/ALTTOPC/*)
list(SORT floppy_files)
execute_process(COMMAND touch -d ${DATE} ${floppy_files} COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${MFORMAT} -C -f 1440 -v ALTTOPC -N 19870101 -i ${DOS_DIR}/ALTTOPC.IMA ::
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${MCOPY} -m -i ${DOS_DIR}/ALTTOPC.IMA ${floppy_files} ::/
  COMMAND_ERROR_IS_FATAL ANY)
