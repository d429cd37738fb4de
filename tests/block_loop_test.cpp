#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"
#include "tests/fake_platform.hpp"
#include "translator/translator.hpp"

namespace {

using Calls = std::vector<std::string>;

std::vector<unsigned char> bytes_counting_up(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

std::vector<unsigned char> translated(std::vector<unsigned char> bytes)
{
    for (unsigned char& byte : bytes)
        byte = alt_to_pc_table[byte];
    return bytes;
}

class BlockLoop : public testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeSystem{};
        choose_translation_kernel(alt_to_pc_kernels);
    }

    ExitStatus translate()
    {
        return translate_file({"SOURCE", "DEST"});
    }
};

const std::string whole_block = "write 6 " + std::to_string(block_size);

TEST_F(BlockLoop, ReadsUntilTheSourceGivesNothing)
{
    fake.source = bytes_counting_up(2 * block_size + 100);
    EXPECT_EQ(translate(), exit_translated);
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "read 5", "empty", whole_block, "read 5", whole_block,
                                 "read 5", "write 6 100", "read 5", "close 5", "close 6"}));
    EXPECT_EQ(fake.destination, translated(fake.source));
    EXPECT_EQ(fake.printed, "");
}

// A pipe gives what has come: each read's bytes are written at once, and only
// a read of nothing ends the source.
TEST_F(BlockLoop, TakesWhatEachReadGives)
{
    fake.source = bytes_counting_up(2500);
    fake.read_limit = 1000;
    EXPECT_EQ(translate(), exit_translated);
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "read 5", "empty", "write 6 1000", "read 5",
                                 "write 6 1000", "read 5", "write 6 500", "read 5", "close 5", "close 6"}));
    EXPECT_EQ(fake.destination, translated(fake.source));
}

TEST_F(BlockLoop, ReadFailureInTheSecondBlockKeepsTheFirst)
{
    fake.source = bytes_counting_up(block_size + 100);
    fake.failing_read = 2;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Read error - translation terminated\r\n");
    EXPECT_EQ(fake.destination, translated(bytes_counting_up(block_size)));
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "read 5", "empty", whole_block, "read 5", "close 5",
                                 "close 6"}));
}

TEST_F(BlockLoop, WriteFailureStopsAndClosesBoth)
{
    fake.source = bytes_counting_up(3 * block_size);
    fake.failing_write = 2;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Write error - translation terminated\r\n");
    EXPECT_EQ(fake.destination, translated(bytes_counting_up(block_size)));
    EXPECT_EQ(fake.calls.back(), "close 6");
    EXPECT_EQ(fake.calls.end()[-2], "close 5");
}

// A write that comes up short without failing is a full disk: the destination
// is not the whole translation, and the run must not pass for a good one.
TEST_F(BlockLoop, ShortWriteIsAWriteError)
{
    for (unsigned short_count : {0u, 1u, block_size - 1}) {
        fake = FakeSystem{};
        fake.source = bytes_counting_up(2 * block_size);
        fake.short_write = 1;
        fake.short_write_count = short_count;
        EXPECT_EQ(translate(), exit_file_failure) << short_count;
        EXPECT_EQ(fake.printed, "Write error - translation terminated\r\n");
        EXPECT_EQ(fake.destination, translated(bytes_counting_up(short_count)));
        EXPECT_EQ(fake.calls, (Calls{"open", "create", "read 5", "empty", whole_block, "close 5", "close 6"}));
    }
}

TEST_F(BlockLoop, ShortWriteOfAShortBlockIsAWriteError)
{
    fake.source = bytes_counting_up(100);
    fake.short_write = 1;
    fake.short_write_count = 99;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Write error - translation terminated\r\n");
}

TEST_F(BlockLoop, SourceThatCannotBeOpenedTouchesNothing)
{
    fake.source_opens = false;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Source file cannot be opened\r\n");
    EXPECT_EQ(fake.calls, (Calls{"open"}));
}

TEST_F(BlockLoop, DestinationThatCannotBeCreatedClosesTheSource)
{
    fake.destination_creates = false;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Destination file cannot be opened\r\n");
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "close 5"}));
}

// A source that opens but cannot be read (a socket, a descriptor opened for
// no access) must not cost the destination what it held.
TEST_F(BlockLoop, FirstReadFailureLeavesTheDestinationAsItWas)
{
    fake.source = bytes_counting_up(100);
    fake.destination = {1, 2, 3};
    fake.failing_read = 1;
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Read error - translation terminated\r\n");
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "read 5", "close 5", "close 6"}));
    EXPECT_EQ(fake.destination, (std::vector<unsigned char>{1, 2, 3}));
}

// The two are compared as open files, and the destination is emptied only
// after the comparison found them apart.
TEST_F(BlockLoop, SameFileIsRefusedBeforeAnythingIsEmptied)
{
    fake.names_same_file = true;
    fake.destination = {1, 2, 3};
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Source and destination are the same file\r\n");
    EXPECT_EQ(fake.calls, (Calls{"open", "create", "close 5", "close 6"}));
    EXPECT_EQ(fake.destination, (std::vector<unsigned char>{1, 2, 3}));
}

// A system may report at the close that written data did not reach the file
// (NFS, a quota): the translation is then not whole.
TEST_F(BlockLoop, FailedCloseOfTheDestinationIsAWriteError)
{
    fake.source = bytes_counting_up(100);
    fake.failing_call = 8;  // open, create, read, empty, write, read, close 5, close 6
    EXPECT_EQ(translate(), exit_file_failure);
    EXPECT_EQ(fake.printed, "Write error - translation terminated\r\n");
    EXPECT_EQ(fake.calls.back(), "close 6");
}

// Through the kernel that start-up chooses for each program's table on this
// CPU, as the programs call it: every byte value, at every start and length
// around the kernels' widths.
TEST(TranslateBlock, EveryByteGoesThroughTheChosenKernel)
{
    for (const KernelList* kernels : {&alt_to_pc_kernels, &pc_to_alt_kernels}) {
        choose_translation_kernel(*kernels);
        for (unsigned start = 0; start < 64; ++start)
            for (unsigned count : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 256u, 257u, 4096u}) {
                std::vector<unsigned char> block(start + count + 64);
                for (unsigned i = 0; i < block.size(); ++i)
                    block[i] = static_cast<unsigned char>(i * 37 + start);
                std::vector<unsigned char> expected = block;
                for (unsigned i = start; i < start + count; ++i)
                    expected[i] = kernels->table[expected[i]];
                translate_block(block.data() + start, count);
                ASSERT_EQ(block, expected) << "start " << start << ", count " << count;
            }
    }
}

// The first kernel of the list that the CPU supports is the one chosen, not a
// later one, nor one before it that the CPU lacks.
std::string kernel_called;

template <char name>
void record_call(unsigned char*, unsigned)
{
    kernel_called = name;
}

bool lacking()
{
    return false;
}

TEST(TranslateBlock, TheFirstSupportedKernelIsChosen)
{
    const TranslationKernel first_runs[] = {
        {"a", runs_everywhere, record_call<'a'>}, {"b", runs_everywhere, record_call<'b'>}};
    const TranslationKernel second_runs[] = {{"a", lacking, record_call<'a'>},
                                             {"b", runs_everywhere, record_call<'b'>},
                                             {"c", runs_everywhere, record_call<'c'>}};
    for (const auto& [list, expected] :
         {std::pair{kernel_list(alt_to_pc_table, first_runs), "a"},
          std::pair{kernel_list(alt_to_pc_table, second_runs), "b"}}) {
        kernel_called.clear();
        choose_translation_kernel(list);
        unsigned char byte = 0;
        translate_block(&byte, 1);
        EXPECT_EQ(kernel_called, expected);
    }
    choose_translation_kernel(alt_to_pc_kernels);
}

} // namespace
