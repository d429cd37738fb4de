#include "guess/run.hpp"

#include "guess/guess.hpp"
#include "guess/messages.hpp"
#include "guess/services.hpp"
#include "guess/shown_name.hpp"

namespace guess {
namespace {

unsigned char block[1 << 16];
Guesser guesser;
// A name as the system gives it, with its zero byte: the longest word that
// Linux passes (MAX_ARG_STRLEN), which is longer than Windows's longest path
// as UTF-8; and as printed, each byte at most four.
constexpr unsigned name_room = 131072;
constexpr unsigned shown_room = 4 * name_room;
char name_bytes[name_room];
char shown_name[shown_room];
// The name, ": ", the verdict's words (160 at most) and the line end.
char line[shown_room + 2 + 160 + 2];

const char* shown(platform::FileName name)
{
    if (!platform::printable_name(name, name_bytes, name_room))
        return "?";
    show_name(name_bytes, shown_name);
    return shown_name;
}

// "altguess: NAME: cannot be read (reason)" on standard error.
void report_failure(platform::FileName name, const char* what)
{
    const char* const reason = platform::reason_of_last_failure();
    platform::write_error(messages::program);
    platform::write_error(shown(name));
    platform::write_error(what);
    platform::write_error(" (");
    platform::write_error(reason);
    platform::write_error(")");
    platform::write_error(platform::line_end);
}

// The file's verdict, or false with its failure said.
bool judge(platform::FileName name, Result& result)
{
    platform::FileHandle file;
    if (!platform::open_to_read(name, file)) {
        report_failure(name, messages::cannot_be_opened);
        return false;
    }
    guesser.start();
    for (;;) {
        unsigned got;
        if (!platform::read_file(file, block, sizeof block, got)) {
            report_failure(name, messages::cannot_be_read);
            platform::close_file(file);
            return false;
        }
        if (got == 0)
            break;
        guesser.read(block, got);
        // The rest cannot change the verdict (a NUL): /dev/zero ends too.
        if (guesser.decided())
            break;
    }
    platform::close_file(file);
    result = guesser.result();
    return true;
}

} // namespace

Told tell(platform::FileName name)
{
    Result result;
    if (!judge(name, result))
        return Told::file_failed;
    unsigned length = append(line, shown(name));
    length += append(line + length, ": ");
    length += describe(result, line + length);
    length += append(line + length, platform::line_end);
    if (platform::write_output(line, length))
        return Told::verdict;
    platform::write_error(messages::program);
    platform::write_error(messages::cannot_write_output);
    platform::write_error(platform::line_end);
    return Told::output_failed;
}

Status give_usage()
{
    platform::write_error(messages::usage);
    return usage_given;
}

} // namespace guess
