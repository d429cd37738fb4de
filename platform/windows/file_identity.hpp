// What makes a file the same file on Windows: its volume and its ID there,
// whatever name, case, short 8.3 name or hard link reaches it. Devices (NUL,
// CON) and pipes have none. Two queries tell it: the 32-bit volume serial and
// 64-bit index that every Windows gives, and, from Windows 8, the 64-bit
// serial and the whole 128-bit ID (ReFS needs all of it). The two serials of
// one volume may differ, so two files are compared by one query's answers
// only. Plain data, apart from the system calls, so that the host can test
// the comparison.
#pragma once

struct FileIdentity {
    bool indexed;
    unsigned long volume;
    unsigned long long index;
    bool whole;
    unsigned long long whole_volume;
    unsigned char id[16];
    // What the file looks like, for the same file seen on two volumes.
    bool timed;
    unsigned long long size;
    unsigned long long write_time;
    unsigned long long change_time;
};

// Some network redirectors give every file the ID 0: it tells nothing, so
// such an answer is not taken.
inline void take_index(FileIdentity& identity, unsigned long volume, unsigned long high,
                       unsigned long low)
{
    identity.volume = volume;
    identity.index = static_cast<unsigned long long>(high) << 32 | low;
    identity.indexed = identity.index != 0;
}

inline void take_whole_id(FileIdentity& identity, unsigned long long volume,
                          const unsigned char (&id)[16])
{
    identity.whole_volume = volume;
    identity.whole = false;
    for (unsigned i = 0; i < sizeof identity.id; ++i) {
        identity.id[i] = id[i];
        identity.whole = identity.whole || id[i] != 0;
    }
}

inline void take_look(FileIdentity& identity, unsigned long long size,
                      unsigned long long write_time, unsigned long long change_time)
{
    identity.size = size;
    identity.write_time = write_time;
    identity.change_time = change_time;
    identity.timed = true;
}

inline bool is_known(const FileIdentity& identity)
{
    return identity.indexed || identity.whole;
}

// One file may be seen on two volumes: wine shows a FUSE view of a folder
// (bindfs) under another volume with the same IDs, sizes and times. Across
// two volumes a file is known by what both views show alike.
inline bool looks_alike(const FileIdentity& a, const FileIdentity& b)
{
    return a.timed && b.timed && a.size == b.size && a.write_time == b.write_time &&
           a.change_time == b.change_time;
}

// The whole ID where both files have it, else the index where both have it;
// with neither in common the two are not known to be one file. A volume of 0
// in the first file counts as any when any_volume is set (an inherited
// standard handle's, which wine gives no volume).
inline bool is_same(const FileIdentity& a, const FileIdentity& b, bool any_volume = false)
{
    if (a.whole && b.whole) {
        for (unsigned i = 0; i < sizeof a.id; ++i)
            if (a.id[i] != b.id[i])
                return false;
        return (any_volume && a.whole_volume == 0) || a.whole_volume == b.whole_volume ||
               looks_alike(a, b);
    }
    if (a.indexed && b.indexed)
        return a.index == b.index &&
               ((any_volume && a.volume == 0) || a.volume == b.volume || looks_alike(a, b));
    return false;
}

// One file by one query's answers on one volume: what a run's two files are
// known by before their bytes and times are looked at. A volume of 0 is
// one that wine could not name (a file system mounted after its drives
// were set up): two such files may lie on two volumes.
inline bool is_one_file(const FileIdentity& a, const FileIdentity& b)
{
    if (a.whole && b.whole) {
        for (unsigned i = 0; i < sizeof a.id; ++i)
            if (a.id[i] != b.id[i])
                return false;
        return a.whole_volume == b.whole_volume && a.whole_volume != 0;
    }
    return a.indexed && b.indexed && a.index == b.index && a.volume == b.volume && a.volume != 0;
}

// Two files that may lie on two volumes, by the one query that both
// answered: one may be a view of the other's (a network share of this
// machine, a subst drive, a FUSE view under wine), which shows the file with
// IDs, times or a size that may not be its own.
inline bool on_two_volumes(const FileIdentity& a, const FileIdentity& b)
{
    if (a.whole && b.whole)
        return a.whole_volume != b.whole_volume || a.whole_volume == 0;
    return a.indexed && b.indexed && (a.volume != b.volume || a.volume == 0);
}
