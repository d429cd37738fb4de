// Each translation kernel on fresh blocks of the hosts' 128 KiB, as the
// programs see them: every block is copied in from a 64 MiB pool first, as a
// read would copy it, and then translated in place. The same copies without
// the translation are timed beside it and subtracted, so the figure is the
// kernel's own. Random bytes, and text with 5% of its bytes from 80h up; each
// table's own kernels, and the kernels for any table on both tables, beside
// the plain loop of one lookup per byte that the DOS programs use. Then each
// kernel on one hot block of 4 KiB, which stays in the first-level cache,
// beside a loop that only loads and stores the block 64 bytes at a time: the
// ceiling of any kernel in place.
//
//   build/bench/kernels_bench [--benchmark_filter=REGEX]
//
// Each runs 5 times; the figure to read is GB/s on the line _fastest: the
// fastest repetition, since a busy machine only ever slows a run (its time
// column is the slowest; ignore it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/any_table_kernels.hpp"
#include "bench/load_and_store.hpp"
#include "kernels/kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "tables/pc_to_alt.hpp"
#include "translator/translator.hpp"

namespace {

constexpr std::size_t pool_size = 64 << 20;
constexpr std::size_t blocks_per_pass = 256;

// Static, as the programs' own block buffer is.
unsigned char block[block_size];
// A hot block stays in the first-level cache.
constexpr unsigned hot_size = 4096;

std::vector<unsigned char> random_pool()
{
    std::vector<unsigned char> pool(pool_size);
    std::mt19937 generator(1);
    for (unsigned char& byte : pool)
        byte = static_cast<unsigned char>(generator());
    return pool;
}

std::vector<unsigned char> text_pool()
{
    std::vector<unsigned char> pool(pool_size);
    std::mt19937 generator(2);
    for (unsigned char& byte : pool) {
        const unsigned value = generator();
        if (value % 20 == 0)
            byte = static_cast<unsigned char>(0x80 + value / 20 % 128);
        else
            byte = value % 50 == 1 ? '\n' : static_cast<unsigned char>(' ' + value / 50 % 95);
    }
    return pool;
}

// A table's own kernel, or one for any table with the table it is given.
struct Run {
    void (*own)(unsigned char*, unsigned);
    const AnyTableKernel* any;
    const TranslationTable* table;
    const std::vector<unsigned char>* pool;

    void translate(unsigned char* bytes, unsigned count) const
    {
        if (own)
            own(bytes, count);
        else
            any->translate(bytes, count, *table);
    }
};

// One pass: the next blocks of the pool, each copied in and, when asked,
// translated. Seconds taken.
double pass(const Run& run, std::size_t& offset, bool translate)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < blocks_per_pass; ++i) {
        std::memcpy(block, run.pool->data() + offset, block_size);
        offset = (offset + block_size) % pool_size;
        if (translate)
            run.translate(block, block_size);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void translate_fresh_blocks(benchmark::State& state, Run run)
{
    std::size_t offset = 0;
    double kernel_seconds = 0;
    for (auto _ : state) {
        // Both passes read blocks that the last 64 MiB have pushed out of
        // the caches alike.
        const double with_kernel = pass(run, offset, true);
        const double copy_only = pass(run, offset, false);
        const double seconds = with_kernel > copy_only ? with_kernel - copy_only : 0;
        state.SetIterationTime(seconds);
        kernel_seconds += seconds;
    }
    const double bytes = static_cast<double>(state.iterations() * blocks_per_pass * block_size);
    state.counters["GB/s"] = bytes / kernel_seconds / 1e9;
}

// The block translated again and again where it lies: its bytes change each
// time, which no kernel's speed depends on.
void translate_hot_block(benchmark::State& state, Run run)
{
    std::memcpy(block, run.pool->data(), hot_size);
    for (auto _ : state) {
        run.translate(block, hot_size);
        benchmark::ClobberMemory();
    }
    state.counters["GB/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * hot_size) / 1e9, benchmark::Counter::kIsRate);
}

void translate_one_lookup_per_byte(unsigned char* block, unsigned count,
                                   const TranslationTable& table)
{
    for (unsigned i = 0; i < count; ++i)
        block[i] = table[block[i]];
}

const AnyTableKernel plain = {"plain loop", [] { return true; }, translate_one_lookup_per_byte};
// The machine's noise only ever slows a run: the fastest of five
// repetitions is the figure.
void fastest_of_five(benchmark::internal::Benchmark* registered)
{
    registered->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics(
        "fastest", [](const std::vector<double>& values) {
            return *std::max_element(values.begin(), values.end());
        });
}

} // namespace

int main(int argc, char** argv)
{
    static const std::vector<unsigned char> random = random_pool();
    static const std::vector<unsigned char> text = text_pool();
    struct NamedList {
        const char* name;
        const KernelList& kernels;
    };
    const NamedList lists[] = {{"alt_to_pc", alt_to_pc_kernels}, {"pc_to_alt", pc_to_alt_kernels}};
    const auto add = [&](const std::string& kernel, const char* table, const Run& run) {
        for (const auto& [data, pool] : {std::pair{"random", &random}, {"text", &text}}) {
            Run on = run;
            on.pool = pool;
            fastest_of_five(benchmark::RegisterBenchmark((kernel + "/" + table + "/" + data).c_str(),
                                                         translate_fresh_blocks, on)
                                ->UseManualTime());
        }
        Run hot = run;
        hot.pool = &random;
        fastest_of_five(benchmark::RegisterBenchmark(("hot/" + kernel + "/" + table).c_str(),
                                                     translate_hot_block, hot));
    };
    // A kernel that no test runs (those for any table) is timed only once it
    // agrees with one lookup per byte.
    const auto agrees = [&](const Run& run, const TranslationTable& table) {
        std::vector<unsigned char> bytes(random.begin(), random.begin() + 4099);
        std::vector<unsigned char> expected = bytes;
        for (unsigned char& byte : expected)
            byte = table[byte];
        run.translate(bytes.data(), static_cast<unsigned>(bytes.size()));
        return bytes == expected;
    };
    for (const NamedList& list : lists) {
        add(plain.name, list.name, Run{nullptr, &plain, &list.kernels.table, nullptr});
        for (unsigned i = 0; i < list.kernels.count; ++i)
            if (const TranslationKernel& kernel = list.kernels.kernel[i]; kernel.supported())
                add(kernel.name, list.name, Run{kernel.translate, nullptr, nullptr, nullptr});
        for (unsigned i = 0; i < any_table_kernel_count; ++i)
            if (const AnyTableKernel& kernel = any_table_kernels[i]; kernel.supported()) {
                const Run run{nullptr, &kernel, &list.kernels.table, nullptr};
                if (!agrees(run, list.kernels.table)) {
                    std::fprintf(stderr, "%s disagrees with one lookup per byte for %s\n", kernel.name,
                                 list.name);
                    return 1;
                }
                add(kernel.name, list.name, run);
            }
    }
    for (unsigned i = 0; i < load_and_store_count; ++i)
        if (const AnyTableKernel& only = loads_and_stores[i]; only.supported())
            fastest_of_five(benchmark::RegisterBenchmark((std::string("hot/") + only.name).c_str(),
                                                         translate_hot_block,
                                                         Run{nullptr, &only, &alt_to_pc_table, &random}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
