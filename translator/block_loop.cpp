#include "translator/messages.hpp"
#include "translator/translator.hpp"

using platform::FileHandle;

namespace {

unsigned char block_buffer[block_size];

ExitStatus report(const char* message)
{
    platform::print_string(message);
    return exit_file_failure;
}

// A short write is a full disk; it ends the run as a failure, since the
// destination is not the whole translation.
ExitStatus copy_blocks(FileHandle source, FileHandle destination, const TranslationTable& table)
{
    for (;;) {
        unsigned count_read;
        if (!platform::read_file(source, block_buffer, block_size, count_read))
            return report(messages::read_error);
        translate_block(block_buffer, count_read, table);
        unsigned count_written;
        if (!platform::write_file(destination, block_buffer, count_read, count_written) ||
            count_written != count_read)
            return report(messages::write_error);
        if (count_written != block_size)
            return exit_translated;
    }
}

} // namespace

void close_if_open(FileHandle handle)
{
    if (handle != platform::no_file)
        platform::close_file(handle);
}

ExitStatus translate_file(const platform::FileNames& names, const TranslationTable& table)
{
    FileHandle source;
    if (!platform::open_file(names.source, source))
        return report(messages::source_cannot_be_opened);

    FileHandle destination = platform::no_file;
    ExitStatus status;
    if (platform::is_same_file(source, names.destination))
        status = report(messages::same_file);
    else if (!platform::create_file(names.destination, destination))
        status = report(messages::destination_cannot_be_opened);
    else
        status = copy_blocks(source, destination, table);

    close_if_open(source);
    close_if_open(destination);
    return status;
}
