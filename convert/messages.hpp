// Every text that altconv prints.
#pragma once

namespace convert::messages {

// give_usage writes this as it stands, adding no prefix or line end, so each line carries its own
// newline.
inline constexpr char usage[] =
    "usage: altconv [-f SET] [-t SET] SOURCE DESTINATION\n"
    "Converts a file, or a folder and all it holds, into a new file or folder of the\n"
    "same names: each file from its own set, as altguess finds it, or from the set\n"
    "-f names, into the set -t names (utf-8 unless told). A SET is alternate, pc or\n"
    "utf-8. A file it cannot tell, in another set, or not text, is left out and said.\n";
inline constexpr char program[] = "altconv: ";
// In say, this text, the prefix, any reason and the line end share the 256 bytes that the line
// buffers hold beyond shown_room, so texts must stay short.
inline constexpr char cannot_be_opened[] = "cannot be opened";
inline constexpr char cannot_be_read[] = "cannot be read";
inline constexpr char cannot_be_written[] = "cannot be written";
inline constexpr char cannot_be_made[] = "cannot be made";
inline constexpr char holds_files[] = "holds files already: name a new folder, or an empty one";
inline constexpr char exists_already[] = "is there already: name a new file";
inline constexpr char not_a_folder[] = "is there already, and is no folder";
inline constexpr char inside_source[] = "is inside the source";
inline constexpr char not_a_file_or_folder[] = "is no file and no folder";
inline constexpr char left_as_it_is[] = "a device, FIFO or socket: left as it is";
// Ends in a space because say_left_out has the words of guess::describe appended straight after
// it.
inline constexpr char left_out[] = "left out: ";
inline constexpr char not_utf8[] = "left out: not UTF-8 text";
// walk_chain has 512 places, depths 0 to 511, so a folder found inside one at depth 511 gets this.
inline constexpr char too_deep[] = "too deep a folder: left out with all it holds";
inline constexpr char holds_itself[] = "leads back to a folder above it: left out";
inline constexpr char cannot_write_output[] = "standard output cannot be written";

} // namespace convert::messages
