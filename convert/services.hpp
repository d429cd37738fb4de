// The services that altconv asks of the system beside the translator's
// (translator/services.hpp: read_file, write_file, close_file) and
// altguess's (guess/services.hpp: the messages' streams and names). A name
// inside a folder is a name of its own, as the folder lists it; a folder is
// an open handle, so that a name never leads anywhere but inside the tree
// it was found in. Each platform folder implements them in its
// convert_services.cpp.
#pragma once

#include "guess/services.hpp"

namespace platform {

enum class Kind { file, folder, link, other, missing };

// What a name stands for, without following a link: its kind, and what the
// copy keeps of it (permission bits on POSIX, the read-only, hidden, system
// and archive attributes on Windows; times in the system's own units), and
// what tells one file from another.
struct Facts {
    Kind kind;
    unsigned permissions;
    long long accessed, modified;
    unsigned long long device, inode;
};

// The facts of a name given on the command line (a link there is followed,
// as the user named what it leads to), or of a name inside an open folder.
bool facts_of_named(FileName name, Facts& facts);
bool facts_in(FileHandle folder, const char* name, Facts& facts);

// Opens a folder named on the command line, or one inside an open folder
// (never through a link).
bool open_named_folder(FileName name, FileHandle& folder);
bool open_folder_in(FileHandle folder, const char* name, FileHandle& opened);

// Makes a new folder inside an open one, which must not be there yet, and
// opens it; or the destination named on the command line, which may stand
// empty already. Either is made with no permissions but its owner's, until
// set_folder_facts gives it the source's.
bool make_folder_in(FileHandle folder, const char* name, FileHandle& made);
bool make_named_folder(FileName name, FileHandle& made);

// The folder that holds the name given on the command line, opened, and the
// name's last part as a name inside it (into `last`, of `room` bytes): where
// a new destination file goes, and where the check that a destination is not
// inside the source starts.
bool open_parent_of(FileName name, FileHandle& parent, char* last, unsigned room);
// The folder above an open folder; false at the root.
bool open_folder_above(FileHandle folder, FileHandle& above);

// Whether an open folder holds any name but . and ..; false when it cannot
// be read, with the reason left for reason_of_last_failure.
bool folder_is_empty(FileHandle folder, bool& empty);

// The names of an open folder in turn: a walk's state in `walk`, the next
// name into `name` (of `room` bytes) and its kind where the listing says it
// (else missing), false at the end or on a failure (`failed` then true).
struct FolderWalk {
    void* state;
};
bool start_walk(FileHandle folder, FolderWalk& walk);
bool next_name(FolderWalk& walk, char* name, unsigned room, Kind& kind, bool& failed);
void end_walk(FolderWalk& walk);

// Opens a file inside an open folder to read it, never through a link, and
// never blocking on a FIFO that stands where the walk saw a file; with the
// file's facts.
bool open_file_in(FileHandle folder, const char* name, FileHandle& file, Facts& facts);

// A new file inside an open folder, with no name until finish_new_file
// gives it one; so a failure leaves nothing behind in the folder.
struct NewFile {
    FileHandle handle;
    FileHandle folder;
    // Where the system lacks files without a name: the name it was made
    // under, which finish_new_file renames and drop_new_file removes.
    char temporary[32];
};
bool start_new_file(FileHandle folder, NewFile& file);
// Gives the new file the facts' permissions and times and its name, which
// must not be there yet (nothing is ever replaced), and closes it; false
// with nothing left behind when it cannot.
bool finish_new_file(NewFile& file, const char* name, const Facts& facts);
void drop_new_file(NewFile& file);

// A link as a link: what the source's says, written into a new one.
bool copy_link(FileHandle from_folder, const char* name, FileHandle to_folder);

// The source folder's permission bits and times onto the copy, once the
// copy is whole.
bool set_folder_facts(FileHandle folder, const Facts& facts);

// Threads: runs `work(i, context)` for i from 0 to count - 1 at once, and
// `main_work(context)` here; returns when all have ended. Where no thread
// can be made, the work is done here, after the main work.
void run_together(unsigned count, void (*work)(unsigned, void*), void (*main_work)(void*), void* context);
void lock();
void unlock();
// Who waits: the workers for files, the walk for room and for the workers'
// ends, or the reader and the helper of a large file's block (one sleeper
// for each block of the pool). Waits until woken, or until `milliseconds`
// have passed; under the lock. Wakes one that waits, or every one.
enum class Sleeper : unsigned { workers, walk, block };
inline constexpr unsigned block_sleepers = 16;
inline constexpr unsigned sleeper_count = static_cast<unsigned>(Sleeper::block) + block_sleepers;
constexpr Sleeper block_sleeper(unsigned block)
{
    return static_cast<Sleeper>(static_cast<unsigned>(Sleeper::block) + block);
}
void wait_a_while(Sleeper who, unsigned milliseconds);
void wake(Sleeper who, bool every_one);

unsigned processor_count();
unsigned long long milliseconds_now();
bool error_is_terminal();

} // namespace platform
