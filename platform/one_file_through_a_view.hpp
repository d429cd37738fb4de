// Whether two open regular files, which a view may show under two devices
// (or volumes), are one file. What a view shows of a file's identity (its
// inode, size and times) may be the file's own, another layer's, or made up;
// it cannot show the file's bytes as another file's, nor hide a change. So
// the two are told apart by their first bytes and, where those are alike, by
// a change of either file's modification time that the other does or does
// not show. The steps are the same on every system; each system's services
// give the calls, as a `Files` with:
//
//   using Handle; using Time; using Times = one_file_through_a_view::Times<Time>;
//   bool read_start(Handle, unsigned char* buffer, unsigned size, unsigned& count)
//       the file's first bytes, from its start, whatever its position;
//   bool times_now(Handle, Times&)    the times as the file system has them now;
//   bool is_recent(const Time&)       within the last tick of a file system's clock;
//   void pause()                      a wait of about that tick;
//   Time mark(const Times& own, const Times& other)   a time neither file has;
//   bool set_times(Handle, const Time& accessed, const Time& modified);
//   static bool same_time(const Time&, const Time&);
//
// Plain code over those calls, so that each system's build holds it once.
#pragma once

namespace one_file_through_a_view {

// A file's times as a system gives them.
template <class Time>
struct Times {
    Time accessed;
    Time modified;
    Time changed;
};

// How much of each file is compared: a file's first page.
inline constexpr unsigned compared_size = 4096;

// What the first bytes of the two files say: the two differ where both have
// bytes; the destination is empty, so that emptying it loses nothing; or the
// two are alike so far, or a file cannot be read to tell. One that is shorter
// than the other but alike as far as it goes is alike: a file being written
// to may have grown between the two reads.
enum class Start { differs, destination_empty, alike };

template <class Files>
Start compare_starts(Files& files, typename Files::Handle source, typename Files::Handle destination)
{
    static unsigned char source_start[compared_size];
    static unsigned char destination_start[compared_size];
    unsigned source_count;
    unsigned destination_count;
    if (!files.read_start(destination, destination_start, compared_size, destination_count))
        return Start::alike;
    if (destination_count == 0)
        return Start::destination_empty;
    if (!files.read_start(source, source_start, compared_size, source_count))
        return Start::alike;
    const unsigned common = source_count < destination_count ? source_count : destination_count;
    for (unsigned i = 0; i < common; ++i)
        if (source_start[i] != destination_start[i])
            return Start::differs;
    return Start::alike;
}

// A file's times once neither is recent: a time within the last tick of the
// clock that stamps files may be stamped again by a write that follows, and
// the write would not show. False for a file that is being written to all
// along (for about a second), which cannot be shown to be another.
template <class Files>
bool settled_times(Files& files, typename Files::Handle file, typename Files::Times& times)
{
    for (int wait = 0; wait < 50; ++wait) {
        if (!files.times_now(file, times))
            return false;
        if (!files.is_recent(times.modified) && !files.is_recent(times.changed))
            return true;
        files.pause();
    }
    return false;
}

// Whether a change of one file's modification time shows through the other:
// the time is set to a mark and looked for through the other, which, were it
// another file, would keep both its times as they were. True, the two being
// one, unless the mark reached the file it was set on and the other showed
// no change at all; so also where the time cannot be set (a file of another
// owner) or either file keeps changing. The marked file's own times are put
// back, unless a write has stamped a time of its own since; so a file of
// both names keeps its bytes and its modification time, and only its change
// time tells of the test. (Both times are given: a FUSE view may drop a
// change that leaves one of them out.)
template <class Files>
bool mark_shows_through(Files& files, typename Files::Handle marked, typename Files::Handle other)
{
    typename Files::Times other_before, own;
    if (!settled_times(files, other, other_before) || !settled_times(files, marked, own))
        return true;
    const typename Files::Time mark = files.mark(own, other_before);
    if (!files.set_times(marked, own.accessed, mark))
        return true;
    typename Files::Times marked_now, other_now;
    const bool looked = files.times_now(marked, marked_now) && files.times_now(other, other_now);
    const bool mark_reached = looked && Files::same_time(marked_now.modified, mark);
    if (mark_reached)
        files.set_times(marked, own.accessed, own.modified);
    return !(mark_reached && Files::same_time(other_now.modified, other_before.modified) &&
             Files::same_time(other_now.changed, other_before.changed));
}

// Both ways: a FUSE view may keep what it last saw of a file and miss a
// change made beside it, but it passes on a change made through it.
template <class Files>
bool shows_a_write(Files& files, typename Files::Handle source, typename Files::Handle destination)
{
    return mark_shows_through(files, destination, source) ||
           mark_shows_through(files, source, destination);
}

// The two files' first bytes, then, where those are alike, the change of
// times. `times_tell` is false where no change of times can tell (an
// overlay that keeps a file's times in one layer and its bytes in another):
// there a file alike so far is the same.
template <class Files>
bool is_one_file(Files& files, typename Files::Handle source, typename Files::Handle destination,
                 bool times_tell = true)
{
    switch (compare_starts(files, source, destination)) {
    case Start::differs:
    case Start::destination_empty:
        return false;
    case Start::alike:
        break;
    }
    return !times_tell || shows_a_write(files, source, destination);
}

} // namespace one_file_through_a_view
