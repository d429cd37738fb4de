# Copies a text file with CR LF line ends, for DOS and Windows.
#   cmake -DSOURCE=... -DTARGET=... [-DCONFIGURE=ON] -P crlf.cmake
file(READ ${SOURCE} text)
if(CONFIGURE)
  string(CONFIGURE "${text}" text @ONLY)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TARGET} "${text}")
