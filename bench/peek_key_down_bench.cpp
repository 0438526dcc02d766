// The cost of looking for a key as the input queue grows: PeekKeyDown over the simulated
// console with N pending records, the only key-down the last of them. Each size is something
// a person does; the terminal backend's console never holds more than its queue's 512
// records, so the sizes past that are the simulated console's (and a Windows console's) alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "console/console_access.h"
#include "platform/simulated/simulated_console.h"

namespace {

struct Size {
    std::int64_t records;
    const char* standsFor;
};

// Every key comes as a press and a release: two records.
constexpr Size kSizes[] = {
    {1, "one key: the usual tick"},
    {16, "an arrow held through a tick: ~8 repeats, a press and a release each"},
    {160, "a line of 80 characters pasted"},
    {512, "the terminal backend's queue full: the most it shows"},
    {10'000, "5,000 characters pasted: the simulated console only"},
    {100'000, "50,000 characters pasted: the simulated console only"},
};

const char* StandsFor(std::int64_t records) {
    for (const Size& size : kSizes) {
        if (size.records == records) {
            return size.standsFor;
        }
    }
    return "";
}

void PeekKeyDownWithPending(benchmark::State& state) {
    const auto pending = static_cast<std::size_t>(state.range(0));
    simulated::Reset({.takeStandardOutput = false});  // the report goes to std::cout
    for (std::size_t i = 0; i + 1 < pending; ++i) {
        simulated::QueueInput(0, simulated::MouseMove(1, 1));
    }
    simulated::QueueInput(0, simulated::KeyDown(VK_UP));
    // Google Benchmark's loop: its value is the iteration's token, never read.
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
        benchmark::DoNotOptimize(PeekKeyDown());
    }
    state.SetLabel(StandsFor(state.range(0)));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (const Size& size : kSizes) {
        benchmark->Arg(size.records);
    }
}

BENCHMARK(PeekKeyDownWithPending)->Apply(Sizes)->Complexity();

}  // namespace

BENCHMARK_MAIN();
