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

inline bool is_known(const FileIdentity& identity)
{
    return identity.indexed || identity.whole;
}

// The whole ID where both files have it, else the index where both have it;
// with neither in common the two are not known to be one file. A volume of 0
// in the first file counts as any when any_volume is set (an inherited
// standard handle's, which wine gives no volume).
inline bool is_same(const FileIdentity& a, const FileIdentity& b, bool any_volume = false)
{
    if (a.whole && b.whole) {
        if (!(any_volume && a.whole_volume == 0) && a.whole_volume != b.whole_volume)
            return false;
        for (unsigned i = 0; i < sizeof a.id; ++i)
            if (a.id[i] != b.id[i])
                return false;
        return true;
    }
    if (a.indexed && b.indexed)
        return ((any_volume && a.volume == 0) || a.volume == b.volume) && a.index == b.index;
    return false;
}
