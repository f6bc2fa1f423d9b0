#pragma once
// Our operation and a peer's timed in turns within one benchmark loop, so
// that both meet the same load on a shared machine: ours is the benchmark's
// time (register with UseManualTime), the peer's mean time and the ratio of
// the two are counters ("<peer>_ms" and "to_<peer>"). One call of each
// before the loop places their results and pools, as a program that repeats
// the operation would have them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tw_bench {

template <typename Ours, typename Peer>
void time_against_peer(benchmark::State& state, std::string const& peer_name, Ours ours, Peer peer)
{
    using clock = std::chrono::steady_clock;
    auto const seconds = [](clock::duration d) { return std::chrono::duration<double>(d).count(); };
    ours();
    peer();
    double ours_total = 0.0;
    double peer_total = 0.0;
    for (auto _ : state) {
        auto const t0 = clock::now();
        ours();
        auto const t1 = clock::now();
        peer();
        auto const t2 = clock::now();
        state.SetIterationTime(seconds(t1 - t0));
        ours_total += seconds(t1 - t0);
        peer_total += seconds(t2 - t1);
    }
    if (state.iterations() > 0 && peer_total > 0.0) {
        state.counters[peer_name + "_ms"] = 1e3 * peer_total / double(state.iterations());
        state.counters["to_" + peer_name] = ours_total / peer_total;
    }
}

// Ours alone, where the peer is not installed.
template <typename Ours> void time_alone(benchmark::State& state, Ours ours)
{
    using clock = std::chrono::steady_clock;
    ours();
    for (auto _ : state) {
        auto const t0 = clock::now();
        ours();
        state.SetIterationTime(std::chrono::duration<double>(clock::now() - t0).count());
    }
}

} // namespace tw_bench
