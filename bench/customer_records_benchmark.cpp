// A poll of a running turn merges the few new events into the held turn. Measured against
// the plain copy of the same events into a new list, which any merge must at least do.

#include "app/customer/records/customer_remote_records.hpp"

#include <benchmark/benchmark.h>

namespace {

using tarvik::CustomerRemoteTurn;
using tarvik::CustomerRemoteTurnEvent;

constexpr int kHeldEvents = 10'000;
constexpr int kNewEvents = 20;

CustomerRemoteTurn turnWithEvents(int first, int count) {
  CustomerRemoteTurn turn;
  turn.id = "t1";
  turn.projectId = "p1";
  turn.kind = "edit";
  turn.state = "running";
  for (int seq = first; seq < first + count; ++seq) {
    turn.events.push_back({seq, seq % 3 == 0 ? "text" : "status", "단계 " + std::to_string(seq) + " 진행 중"});
  }
  turn.lastSeq = first + count - 1;
  return turn;
}

void BM_MergeNewEventsIntoHeldTurn(benchmark::State& state) {
  const auto held = turnWithEvents(1, kHeldEvents);
  const auto poll = turnWithEvents(kHeldEvents + 1, kNewEvents);
  for (auto _ : state) {
    auto merged = held.merged(poll);
    benchmark::DoNotOptimize(merged.events.data());
  }
}
BENCHMARK(BM_MergeNewEventsIntoHeldTurn);

void BM_BaselineCopyAllEvents(benchmark::State& state) {
  const auto held = turnWithEvents(1, kHeldEvents);
  const auto poll = turnWithEvents(kHeldEvents + 1, kNewEvents);
  for (auto _ : state) {
    std::vector<CustomerRemoteTurnEvent> copy;
    copy.reserve(held.events.size() + poll.events.size());
    copy.insert(copy.end(), held.events.begin(), held.events.end());
    copy.insert(copy.end(), poll.events.begin(), poll.events.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_BaselineCopyAllEvents);

}  // namespace

BENCHMARK_MAIN();
