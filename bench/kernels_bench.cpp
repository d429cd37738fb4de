// Each translation kernel on one 4096-byte block that stays in L1, beside the
// plain loop of one lookup per byte that the DOS programs use.
#include <benchmark/benchmark.h>

#include "kernels/kernels.hpp"
#include "tables/alt_to_pc.hpp"
#include "translator/translator.hpp"

namespace {

// Static, as the programs' own block buffer is.
unsigned char block[4096];

void translate_one_block(benchmark::State& state, const TranslationKernel* kernel)
{
    for (std::size_t i = 0; i < sizeof block; ++i)
        block[i] = static_cast<unsigned char>(i * 131 + i / 256);
    for (auto _ : state) {
        kernel->translate(block, sizeof block, alt_to_pc_table);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations() * sizeof block));
}

const TranslationKernel plain = {"plain loop", runs_everywhere, translate_block};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("plain loop", translate_one_block, &plain);
    for (unsigned i = 0; i < translation_kernel_count; ++i)
        if (translation_kernels[i].supported())
            benchmark::RegisterBenchmark(translation_kernels[i].name, translate_one_block,
                                         &translation_kernels[i]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
