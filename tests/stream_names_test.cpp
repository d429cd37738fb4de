#include <gtest/gtest.h>

#include <string>

#include "tests/fake_file_tree.hpp"

namespace {

using stream_names::not_a_stream;
using stream_names::path_room;
using stream_names::undecided;

int descriptor(const std::string& name)
{
    return stream_names::descriptor_named(name.c_str(), fake_file_tree::lookups);
}

TEST(StreamNames, EveryRoadToADescriptorFolder)
{
    const struct {
        const char* name;
        int descriptor;
    } cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"//dev//./stdout", 1},
        {"/dev/fd/1", 1},
        {"/dev/fd/../fd/2", 2},
        {"/dev/../dev/stdout", 1},
        {"/../dev/stdin", 0},
        {"/proc/self/fd/3", 3},
        {"/proc/thread-self/fd/4", 4},
        {"/proc/77/fd/5", 5},
        {"/proc/77/task/77/fd/6", 6},
        {"/dev/fd/2147483647", 2147483647},
        {"out", 1},
        {"./out", 1},
        {"fd/7", 7},
        {"up/dev/fd/8", 8},
        {"deep/../../u/out", 1},
        {"../../dev/stdout", 1},
        {"ns/self/fd/9", 9},
        {"ns/5/fd/10", 10},
        {"ns/thread-self/fd/11", 11},
        {"/home/u/ns/5/task/5/fd/12", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptor(c.name), c.descriptor) << c.name;
}

TEST(StreamNames, NamesThatLeadElsewhere)
{
    const char* const names[] = {
        "", "file", "missing", "file/x", "/dev/null", "/dev/fd/01", "/dev/fd/+1", "/dev/fd/",
        "/dev/fd/2147483648", "/dev/fd/1x", "/dev/stdout/", "/proc/78/fd/1", "/proc/77/task/78/fd/1",
        "/proc/077/fd/1", "/home/u/stdout", "/dev/fd/1/.", "deep/stdout", "/proc/fd/1",
        "/proc/77/task/fd/1", "/proc/task/77/fd/1", "ns/77/fd/1", "like/77/fd/1", "like/self/fd/1",
    };
    for (const char* name : names)
        EXPECT_EQ(descriptor(name), not_a_stream) << name;
}

// Where /dev/fd is a folder (a descriptor file system of its own), its numbers
// are the process's descriptors as they are through /proc.
TEST(StreamNames, DevFdAsAFolderOfItsOwn)
{
    fake_file_tree::dev_fd_is_a_folder = true;
    EXPECT_EQ(descriptor("/dev/fd/3"), 3);
    EXPECT_EQ(descriptor("fd/4"), 4);
    EXPECT_EQ(descriptor("/dev/fd/03"), not_a_stream);
    fake_file_tree::dev_fd_is_a_folder = false;
}

TEST(StreamNames, WalksThatCannotBeFinishedAreUndecided)
{
    for (const char* name : {"loop", "long", "closed/x", "closed"})
        EXPECT_EQ(descriptor(name), undecided) << name;
}

// The kernel follows 40 links in one name, and refuses the 41st.
TEST(StreamNames, FortyLinksAndOneMore)
{
    EXPECT_EQ(descriptor("chain/40"), 1);
    EXPECT_EQ(descriptor("chain/1"), 1);
    EXPECT_EQ(descriptor("chain/0"), undecided);
}

// The longest name the walk takes is one byte short of its room, the zero
// byte's; the same holds of the folder it has walked.
TEST(StreamNames, TheLongestNameAndOneByteMore)
{
    std::string name = "/dev/";
    while (name.size() < path_room - 1 - 6)
        name += "/";
    name += "stdout";
    ASSERT_EQ(name.size(), path_room - 1);
    EXPECT_EQ(descriptor(name), 1);
    EXPECT_EQ(descriptor("/" + name), undecided);

    // From the current folder, /home/u: the walk holds /home/u/deep/ and the part.
    const std::string part(path_room - 1 - sizeof "/home/u/deep/" + 1, 'n');
    EXPECT_EQ(descriptor("deep/" + part), not_a_stream);
    EXPECT_EQ(descriptor("deep/" + part + "n"), undecided);
}

} // namespace
