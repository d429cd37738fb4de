#include "kernels/kernels.hpp"
#include "translator/messages.hpp"
#include "translator/translator.hpp"

using platform::FileHandle;
using platform::RunFiles;

namespace {

// Aligned to a page, so that a source opened for direct I/O (O_DIRECT), which
// takes only buffers so aligned, reads into it.
alignas(4096) unsigned char block_buffer[block_size];

// Each step returns the message of its failure, or nullptr when it succeeded.
using Failure = const char*;

// The destination is opened without being emptied and compared with the
// source as two open files: a name checked first and opened later could by
// then lead to the source.
Failure open_files(RunFiles& files)
{
    if (!platform::open_source(files.names.source, files.source))
        return messages::source_cannot_be_opened;
    if (!platform::open_destination(files.names.destination, files.source, files.destination,
                                    files.destination_is_given))
        return messages::destination_cannot_be_opened;
    if (platform::is_same_file(files.source, files.destination))
        return messages::same_file;
    return nullptr;
}

// Each read's bytes are written at once, so that a pipe's flow on as they
// come. The destination is emptied only once the source has answered its
// first read: a source that opens but cannot be read (a socket, a file the
// system refuses to read) leaves an existing destination as it was. A short
// write is a full disk; it ends the run as a failure, since the destination
// is not the whole translation.
Failure copy_blocks(FileHandle source, FileHandle destination, bool destination_is_given)
{
    unsigned count_read;
    if (!platform::read_file(source, block_buffer, block_size, count_read))
        return messages::read_error;
    if (!platform::empty_destination(destination, destination_is_given))
        return messages::destination_cannot_be_opened;
    while (count_read > 0) {
        translate_block(block_buffer, count_read);
        unsigned count_written;
        if (!platform::write_file(destination, block_buffer, count_read, count_written) ||
            count_written != count_read)
            return messages::write_error;
        if (!platform::read_file(source, block_buffer, block_size, count_read))
            return messages::read_error;
    }
    return nullptr;
}

} // namespace

bool close_if_open(FileHandle handle)
{
    return handle == platform::no_file || platform::close_file(handle);
}

// Each failure is reported once, while the run's files are still open, so
// that the message can be kept out of them. The close of the destination is
// the last chance a system has to report a write that did not reach the
// file: a failed one is a write error, unless the run had already failed.
ExitStatus translate_file(const platform::FileNames& names)
{
    RunFiles files = {names};
    Failure failure = open_files(files);
    if (failure == nullptr)
        failure = copy_blocks(files.source, files.destination, files.destination_is_given);
    if (failure != nullptr)
        platform::print_message(failure, files);

    close_if_open(files.source);
    files.source = platform::no_file;
    const bool destination_closed = close_if_open(files.destination);
    files.destination = platform::no_file;
    if (!destination_closed && failure == nullptr) {
        failure = messages::write_error;
        platform::print_message(failure, files);
    }
    return failure == nullptr ? exit_translated : exit_file_failure;
}
