// The Windows programs' comparison of two files, on the answers that real
// Windows gives and wine cannot: ReFS's 128-bit IDs whose low 64 bits agree,
// a redirector's ID of 0, serials that differ between the two queries.
#include <gtest/gtest.h>

#include "platform/windows/file_identity.hpp"

namespace {

// Rows fill this by position, so a field added or moved shifts the meaning of every row below. The
// last four have defaults and may be left off: {true, 7, 40, false, 0, 0, 0} is an index on volume
// 7 with no whole ID and no look.
struct Answers {
    // When false, volume and index are not handed on, whatever they hold; whole does the same for
    // the three fields after it.
    bool indexed;
    unsigned long volume;
    unsigned long long index;
    bool whole;
    unsigned long long whole_volume;
    unsigned long long id_low;
    unsigned long long id_high;
    // What FILE_BASIC_INFO and the size tell, where asked.
    bool timed = false;
    unsigned long long size = 0;
    unsigned long long write_time = 0;
    unsigned long long change_time = 0;
};

// Replays the recorded answers through the calls that take them, in the order index, whole ID,
// look. A query marked as unanswered is skipped, not passed on as zeros.
FileIdentity identity_of(const Answers& answers)
{
    // Value-initialised, so that what a skipped query would have filled holds no leftover from the
    // stack.
    FileIdentity identity{};
    // The index goes over as two 32-bit halves, high half first: 77 goes as 0 and 77. The mask
    // matters where unsigned long has 64 bits, since the cast alone would keep the high half
    // there.
    if (answers.indexed)
        take_index(identity, answers.volume, static_cast<unsigned long>(answers.index >> 32),
                   static_cast<unsigned long>(answers.index & 0xFFFFFFFFu));
    if (answers.whole) {
        // The ID is laid out with its lowest byte first, id_low in bytes 0 to 7 and id_high in
        // bytes 8 to 15. So 0xA4E2C begins 2C 4E 0A, and the ReFS pair, with high halves 1 and 2,
        // differs in byte 8 alone.
        unsigned char id[16];
        for (unsigned i = 0; i < 8; ++i) {
            id[i] = static_cast<unsigned char>(answers.id_low >> (8 * i));
            id[8 + i] = static_cast<unsigned char>(answers.id_high >> (8 * i));
        }
        take_whole_id(identity, answers.whole_volume, id);
    }
    if (answers.timed)
        take_look(identity, answers.size, answers.write_time, answers.change_time);
    return identity;
}

// One pair of files and the three answers expected of it; known can be true while same is false,
// for two files that are told apart.
struct Case {
    const char* name;
    Answers a;
    Answers b;
    bool known;  // both files identified at all
    bool same;
    bool same_as_stream;  // a as an inherited standard handle
};

// NTFS gives the 64-bit serial in FILE_ID_INFO and its low half in the other.
constexpr unsigned long long ntfs_serial = 0x1234ABCD5678EF01;
// The low 32 bits of ntfs_serial written out by hand, so the two constants must change together.
constexpr unsigned long ntfs_low = 0x5678EF01;

// On differing volumes, equal IDs count as one file only when both sides have a look and the looks
// agree: size 100 against 101, or change time 6 against 7, makes two files. An equal look does not
// outweigh different IDs on one volume. Only the last row expects another answer for a stream,
// whose volume is 0.
const Case cases[] = {
    {"NTFS, one file by two names", {true, ntfs_low, 77, true, ntfs_serial, 77, 0},
     {true, ntfs_low, 77, true, ntfs_serial, 77, 0}, true, true, true},
    {"NTFS, two files", {true, ntfs_low, 77, true, ntfs_serial, 77, 0},
     {true, ntfs_low, 78, true, ntfs_serial, 78, 0}, true, false, false},
    {"ReFS, two files whose IDs share their low 64 bits",
     {true, ntfs_low, 5, true, ntfs_serial, 5, 1}, {true, ntfs_low, 5, true, ntfs_serial, 5, 2},
     true, false, false},
    {"the same index on two volumes", {true, 1, 2, true, 1, 2, 0},
     {true, 9, 2, true, 9, 2, 0}, true, false, false},
    {"Windows 7: the index alone", {true, 7, 40, false, 0, 0, 0}, {true, 7, 40, false, 0, 0, 0},
     true, true, true},
    {"Windows 7: the same index on two volumes", {true, 7, 40, false, 0, 0, 0},
     {true, 8, 40, false, 0, 0, 0}, true, false, false},
    {"Windows 7: the same index and look on two volumes, only one timed",
     {true, 7, 40, false, 0, 0, 0, true, 100, 5, 6}, {true, 8, 40, false, 0, 0, 0}, true, false,
     false},
    {"one file through a FUSE view: another volume, the same ID, size and times",
     {true, 1, 2, true, 11, 2, 0, true, 3000000, 132000000000000001, 132000000000000002},
     {true, 1, 2, true, 12, 2, 0, true, 3000000, 132000000000000001, 132000000000000002}, true,
     true, true},
    {"the same index on two volumes, by the index alone, with the same look",
     {true, 7, 40, false, 0, 0, 0, true, 100, 5, 6}, {true, 8, 40, false, 0, 0, 0, true, 100, 5, 6},
     true, true, true},
    {"the same ID on two volumes, another size", {true, 1, 2, true, 11, 2, 0, true, 100, 5, 6},
     {true, 1, 2, true, 12, 2, 0, true, 101, 5, 6}, true, false, false},
    {"the same ID on two volumes, another change time",
     {true, 1, 2, true, 11, 2, 0, true, 100, 5, 6}, {true, 1, 2, true, 12, 2, 0, true, 100, 5, 7},
     true, false, false},
    {"the same look, other IDs", {true, 1, 2, true, 11, 2, 0, true, 100, 5, 6},
     {true, 1, 3, true, 11, 3, 0, true, 100, 5, 6}, true, false, false},
    {"Windows 7: two files", {true, 7, 40, false, 0, 0, 0}, {true, 7, 41, false, 0, 0, 0},
     true, false, false},
    {"a redirector's ID of 0 for every file", {true, 3, 0, true, 3, 0, 0},
     {true, 3, 0, true, 3, 0, 0}, false, false, false},
    {"one file by its whole ID, the other by its index: never compared",
     {false, 0, 0, true, ntfs_serial, 77, 0}, {true, ntfs_low, 77, false, 0, 0, 0}, true, false,
     false},
    {"an inherited handle with no volume, and its file", {false, 0, 0, true, 0, 0xA4E2C, 0},
     {true, 0x44000000, 0xA4E2C, true, 0x44000000, 0xA4E2C, 0}, true, false, true},
};

TEST(WindowsFileIdentity, ComparesByOneQueryAndNeverByAnIdOfZero)
{
    for (const Case& c : cases) {
        // Names the row in a failure's output; the EXPECT checks let the later rows run after one
        // fails.
        SCOPED_TRACE(c.name);
        const FileIdentity a = identity_of(c.a);
        const FileIdentity b = identity_of(c.b);
        EXPECT_EQ(is_known(a) && is_known(b), c.known);
        EXPECT_EQ(is_same(a, b), c.same);
        // The plain comparison must not depend on which file comes first, so it is asked both
        // ways.
        EXPECT_EQ(is_same(b, a), c.same);
        // Asked one way only, because the flag speaks of the first file, the inherited handle.
        EXPECT_EQ(is_same(a, b, true), c.same_as_stream);
    }
}

// Which pairs a run takes for one file at once, and which it looks at more
// closely, as files that may lie on two volumes.
TEST(WindowsFileIdentity, OneFileOnOneKnownVolumeAndTheRestMayBeTwo)
{
    // No row expects both answers to be true, and two IDs on one volume expect neither. A volume
    // of 0 on both sides does not count as one known volume: ID 12 on 0 and 0 expects two_volumes,
    // while ID 7 on 5 and 5 expects one_file.
    struct {
        const char* name;
        Answers a;
        Answers b;
        bool one_file;
        bool two_volumes;
    } pairs[] = {
        {"one ID on one volume", {true, 5, 7, true, 5, 7, 0}, {true, 5, 7, true, 5, 7, 0}, true,
         false},
        {"two IDs on one volume", {true, 5, 7, true, 5, 7, 0}, {true, 5, 8, true, 5, 8, 0}, false,
         false},
        {"one ID on two volumes", {true, 5, 7, true, 5, 7, 0}, {true, 6, 7, true, 6, 7, 0}, false,
         true},
        {"one ID on a volume that wine could not name", {true, 0, 12, true, 0, 12, 0},
         {true, 0, 12, true, 0, 12, 0}, false, true},
        {"Windows 7: the index alone on two volumes", {true, 7, 40, false, 0, 0, 0},
         {true, 8, 40, false, 0, 0, 0}, false, true},
        {"the index alone on a volume that wine could not name", {true, 0, 40, false, 0, 0, 0},
         {true, 0, 40, false, 0, 0, 0}, false, true},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        // No row here gives a size or times, so these answers rest on volumes and IDs alone.
        const FileIdentity a = identity_of(pair.a);
        const FileIdentity b = identity_of(pair.b);
        EXPECT_EQ(is_one_file(a, b), pair.one_file);
        EXPECT_EQ(on_two_volumes(a, b), pair.two_volumes);
    }
}

} // namespace
