# Fills in one manual page and gzips it as Debian wants it, with no name or
# time in the gzip header.
#   cmake -DSOURCE=... -DTARGET=....gz -DPROJECT_VERSION=... -DALTTOPC_DATE=...
#         -DDOS=... -DALTTOPC_DOS_DIR=... -DALTTOPC_DATA_DIR=... -DALTTOPC_DOC_DIR=...
#         -DGZIP=... -P man_page.cmake
string(REGEX REPLACE "\\.gz$" "" page ${TARGET})
configure_file(${SOURCE} ${page} @ONLY)
execute_process(COMMAND ${GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
