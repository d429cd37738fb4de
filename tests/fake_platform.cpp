#include "tests/fake_platform.hpp"

#include <algorithm>
#include <cstdlib>

FakeSystem fake;

namespace {

int reads;
int writes;
std::size_t source_offset;

void log(const std::string& call)
{
    fake.calls.push_back(call);
}

} // namespace

bool platform::find_file_names(FileNames&)
{
    return false;
}

void platform::print_string(const char* text)
{
    fake.printed.append(text, std::find(text, text + 200, '$'));
}

bool platform::open_file(const char*, FileHandle& handle)
{
    log("open");
    reads = writes = 0;
    source_offset = 0;
    if (!fake.source_opens)
        return false;
    handle = fake_source_handle;
    return true;
}

bool platform::create_file(const char*, FileHandle& handle)
{
    log("create");
    if (!fake.destination_creates)
        return false;
    fake.destination.clear();
    handle = fake_destination_handle;
    return true;
}

bool platform::read_file(FileHandle handle, unsigned char* buffer, unsigned count,
                         unsigned& count_read)
{
    log("read " + std::to_string(handle));
    if (++reads == fake.failing_read)
        return false;
    count_read = static_cast<unsigned>(std::min<std::size_t>(count, fake.source.size() - source_offset));
    std::copy_n(fake.source.begin() + static_cast<long>(source_offset), count_read, buffer);
    source_offset += count_read;
    return true;
}

bool platform::write_file(FileHandle handle, const unsigned char* buffer, unsigned count,
                          unsigned& count_written)
{
    log("write " + std::to_string(handle) + " " + std::to_string(count));
    if (++writes == fake.failing_write)
        return false;
    count_written = writes == fake.short_write ? std::min(count, fake.short_write_count) : count;
    fake.destination.insert(fake.destination.end(), buffer, buffer + count_written);
    return true;
}

void platform::close_file(FileHandle handle)
{
    log("close " + std::to_string(handle));
}

bool platform::is_same_file(FileHandle, const char*, const char*)
{
    return fake.names_same_file;
}

void platform::end_program(int status)
{
    std::exit(status);
}
