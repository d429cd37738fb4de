# Copies a text file with CR LF line ends, for DOS and Windows; with BOM, a
# text in UTF-8 with the byte-order mark before it, without which Notepad on
# older Windows, and cmd's type, read it in the ANSI code page.
#   cmake -DSOURCE=... -DTARGET=... [-DCONFIGURE=ON] [-DBOM=ON] -P crlf.cmake
file(READ ${SOURCE} text)
if(CONFIGURE)
  string(CONFIGURE "${text}" text @ONLY)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 mark)
  string(PREPEND text "${mark}")
endif()
file(WRITE ${TARGET} "${text}")
