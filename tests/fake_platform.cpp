/*
 * Serves the platform's file, message and exit calls from the vectors and strings of `fake`. A
 * test sets up `fake`, runs the translator, then reads back what was written, printed and logged.
 * The call counters and the source position live outside `fake`, so assigning a fresh FakeSystem
 * leaves them alone; open_source restarts them and has to come first in a run.
 */
#include "tests/fake_platform.hpp"

#include <algorithm>
#include <cstdlib>

FakeSystem fake;

namespace {

int reads;
int writes;
int service_calls;
std::size_t source_offset;

// Logs the call; true when it is the one chosen to fail.
bool log(const std::string& call)
{
    fake.calls.push_back(call);
    // Counted before comparing, so the first call is 1 and a failing_call of 0 matches none.
    return ++service_calls == fake.failing_call;
}

} // namespace

void platform::print_message(const char* text, const RunFiles&)
{
    fake.printed += text;
}

bool platform::open_source(FileName name, FileHandle& handle)
{
    fake.source_name = static_cast<const char*>(name);
    reads = writes = service_calls = 0;
    source_offset = 0;
    // Logged first, so a refused open still appears in `calls`.
    if (log("open") || !fake.source_opens)
        return false;
    handle = fake_source_handle;
    return true;
}

bool platform::open_destination(FileName name, FileHandle, FileHandle& handle, bool&)
{
    fake.destination_name = static_cast<const char*>(name);
    if (log("create") || !fake.destination_creates)
        return false;
    handle = fake_destination_handle;
    return true;
}

bool platform::is_same_file(FileHandle, FileHandle)
{
    return fake.names_same_file;
}

bool platform::empty_destination(FileHandle, bool)
{
    if (log("empty"))
        return false;
    fake.destination.clear();
    return true;
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    const bool chosen = log("read " + std::to_string(handle));
    ++reads;
    if (chosen || reads == fake.failing_read)
        return false;
    if (fake.read_limit != 0)
        count = std::min(count, fake.read_limit);
    // At the end of the source this gives 0 and the read still succeeds, which is how end of file
    // shows.
    count_read = static_cast<unsigned>(std::min<std::size_t>(count, fake.source.size() - source_offset));
    std::copy_n(fake.source.begin() + static_cast<long>(source_offset), count_read, buffer);
    source_offset += count_read;
    return true;
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    const bool chosen = log("write " + std::to_string(handle) + " " + std::to_string(count));
    ++writes;
    // A chosen write with short_instead set goes on to store half: 5 bytes asked, 2 written.
    if ((chosen && !fake.short_instead) || writes == fake.failing_write)
        return false;
    count_written = count;
    if (writes == fake.short_write)
        count_written = std::min(count, fake.short_write_count);
    if (chosen)
        count_written = count / 2;
    fake.destination.insert(fake.destination.end(), buffer, buffer + count_written);
    return true;
}

bool platform::close_file(FileHandle handle)
{
    return !log("close " + std::to_string(handle));
}

void platform::end_program(int status)
{
    fake.exit_status = status;
    // The jump does not return, so the status is stored before it; the setjmp caller must still be
    // active.
    if (fake.on_end != nullptr)
        std::longjmp(*fake.on_end, 1);
    std::exit(status);
}
