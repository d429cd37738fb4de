// Every service call of a run fails in turn, in every way it can, over sources
// of several sizes. Each run must print exactly the message its failure
// calls for, end with the matching status, leave the destination with exactly
// the translated bytes written before the failure, and close every handle it
// opened once, the source first.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "kernels/kernels.hpp"
#include "tables/pc_to_alt.hpp"
#include "tests/fake_platform.hpp"
#include "translator/translator.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

// One service call of an undisturbed run, as the fake logs it.
struct Call {
    std::string kind;
    unsigned count;  // for a write: the bytes asked
};

// What an undisturbed run must call: open, create, a read and a write for
// each block, the destination emptied after the first read, a last read that
// gives nothing, and the two closes.
std::vector<Call> undisturbed_run(std::size_t size)
{
    std::vector<Call> calls = {{"open", 0}, {"create", 0}};
    for (std::size_t done = 0;; done += block_size) {
        const unsigned count =
            static_cast<unsigned>(done < size ? std::min<std::size_t>(block_size, size - done) : 0);
        calls.push_back({"read", 0});
        if (done == 0)
            calls.push_back({"empty", 0});
        if (count == 0)
            break;
        calls.push_back({"write", count});
    }
    calls.push_back({"close source", 0});
    calls.push_back({"close destination", 0});
    return calls;
}

struct Expected {
    std::string message;
    ExitStatus status;
    std::size_t bytes_kept;
    std::vector<std::string> closes;
};

// What must come of the failure of call `failing` (0-based) of an undisturbed run.
Expected expected_after(const std::vector<Call>& calls, std::size_t failing, bool short_write)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < failing; ++i)
        if (calls[i].kind == "write")
            written += calls[i].count;
    const std::vector<std::string> both = {"close 5", "close 6"};
    const std::string& kind = calls[failing].kind;
    if (kind == "open")
        return {"Source file cannot be opened\r\n", exit_file_failure, 0, {}};
    if (kind == "create")
        return {"Destination file cannot be opened\r\n", exit_file_failure, 0, {"close 5"}};
    if (kind == "empty")
        return {"Destination file cannot be opened\r\n", exit_file_failure, 0, both};
    if (kind == "read")
        return {"Read error - translation terminated\r\n", exit_file_failure, written, both};
    if (kind == "write")
        return {"Write error - translation terminated\r\n", exit_file_failure,
                written + (short_write ? calls[failing].count / 2 : 0), both};
    if (kind == "close destination")
        return {"Write error - translation terminated\r\n", exit_file_failure, written, both};
    return {"", exit_translated, written, both};  // the source's close goes unreported
}

Bytes source_of(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 251 + i / 4096);
    return bytes;
}

TEST(FaultInjection, EveryCallFailsInTurn)
{
    const std::size_t sizes[] = {0, 1, block_size - 1, block_size, block_size + 1, 3 * block_size + 1};
    unsigned fault_runs = 0;
    choose_translation_kernel(pc_to_alt_kernels);
    for (std::size_t size : sizes) {
        const Bytes source = source_of(size);
        Bytes translated = source;
        for (unsigned char& byte : translated)
            byte = pc_to_alt_table[byte];
        const std::vector<Call> calls = undisturbed_run(size);

        for (std::size_t failing = 0; failing < calls.size(); ++failing)
            for (bool short_write : {false, true}) {
                // Only a write of at least one byte can come up short.
                if (short_write && !(calls[failing].kind == "write" && calls[failing].count > 0))
                    continue;
                SCOPED_TRACE("size " + std::to_string(size) + ", call " +
                             std::to_string(failing + 1) + " (" + calls[failing].kind + ")" +
                             (short_write ? " short" : " fails"));
                fake = FakeSystem{};
                fake.source = source;
                fake.failing_call = static_cast<int>(failing + 1);
                fake.short_instead = short_write;
                const Expected expected = expected_after(calls, failing, short_write);

                EXPECT_EQ(translate_file({"SOURCE", "DEST"}), expected.status);
                EXPECT_EQ(fake.printed, expected.message);
                EXPECT_EQ(fake.destination,
                          Bytes(translated.begin(),
                                translated.begin() + static_cast<long>(expected.bytes_kept)));
                std::vector<std::string> closes;
                for (const std::string& call : fake.calls)
                    if (call.rfind("close", 0) == 0)
                        closes.push_back(call);
                EXPECT_EQ(closes, expected.closes);
                ++fault_runs;
            }
    }
    std::cout << fault_runs << " fault runs\n";
}

} // namespace
