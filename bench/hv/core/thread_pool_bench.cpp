// Cost of handing work to the toolkit's thread pool: 1,000 empty tasks added
// and waited for, beside starting and joining as many std::threads.
#include "hv/core/thread.h"

#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

// Each timed pass of the pool run queues task_count no-op tasks and waits for them, with one
// worker and with one per hardware thread; the std::thread run creates and joins as many threads
// per pass, so items per second compares the per-task cost of both.
constexpr int task_count = 1000;

int worker_count()
{
    // hardware_concurrency() may return 0 when unknown; max keeps the count at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void pool_1000_empty_tasks(benchmark::State& state)
{
    hv::thread_pool<void> pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < task_count; ++i)
            pool.add_task([](hv::thread&) {});
        // Waiting inside the loop puts the queued tasks' completion into each pass's time.
        pool.wait_until_idle();
    }
    state.SetItemsProcessed(state.iterations() * task_count);
}

void std_thread_1000_start_join(benchmark::State& state)
{
    std::vector<std::thread> threads;
    threads.reserve(task_count);
    for (auto _ : state) {
        for (int i = 0; i < task_count; ++i)
            threads.emplace_back([] {});
        for (auto& t : threads)
            t.join();
        // clear() keeps the reserved capacity, so later passes never reallocate the vector.
        threads.clear();
    }
    state.SetItemsProcessed(state.iterations() * task_count);
}

} // namespace

// Each Arg reaches the pool's constructor as state.range(0).
BENCHMARK(pool_1000_empty_tasks)->Arg(1)->Arg(worker_count())->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(std_thread_1000_start_join)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
