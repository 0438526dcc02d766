// The cost of looking for a key as the input queue grows: PeekKeyDown over the simulated
// console with N pending records, the only key-down the last of them.
#include <benchmark/benchmark.h>

#include "console/console_access.h"
#include "platform/simulated/simulated_console.h"

namespace {

void PeekKeyDownWithPending(benchmark::State& state) {
    const auto pending = static_cast<std::size_t>(state.range(0));
    simulated::Reset({.takeStandardOutput = false});  // the report goes to std::cout
    for (std::size_t i = 0; i + 1 < pending; ++i) {
        simulated::QueueInput(0, simulated::MouseMove(1, 1));
    }
    simulated::QueueInput(0, simulated::KeyDown(VK_UP));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PeekKeyDown());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(PeekKeyDownWithPending)->Arg(1)->Arg(100)->Arg(10'000)->Arg(100'000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
