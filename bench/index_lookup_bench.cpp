// SPDX-License-Identifier: MIT
// What one lookup in the checker's ordered index costs as the index grows,
// against one read from memory of the same size: how much of a record out of
// order is the index's own work and how much the wait for memory that any
// structure of that size pays.
//
// index_floor/N: Floor of a random key among N entries with the checker's
// layout (64-byte values, 16 to a leaf, 64-bit keys of a run's lowest address
// and highest address), as a record in random order looks up its run.
// memory_read/N: one 8-byte read at a random place in a buffer of the bytes
// that the index's leaves of N entries take. In both, each step's place
// depends on the step before, as one record's look follows the last, so that
// the times are waits one after another, not overlapped.
//
// index_floor first checks that its lookups find the runs they name; the
// program exits with 1 when one does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "convert/hex/ordered_index.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The size of one of the checker's runs.
struct TRunSized {
  std::uint64_t words[8];
};
using TIndex = vantrel::TOrderedIndex<TRunSized, 16, std::uint64_t>;

constexpr std::size_t kQueries = std::size_t{1} << 20;
bool wrongResult = false;

// N distinct lowest addresses in random order, each a run of 16 bytes.
std::vector<std::uint64_t> RunAddresses(std::size_t n) {
  std::vector<std::uint64_t> addresses(n);
  for (std::size_t i = 0; i < n; ++i)
    addresses[i] = 32 * i;  // with gaps, as runs that do not meet
  std::shuffle(addresses.begin(), addresses.end(), std::mt19937_64(20261226));
  return addresses;
}

void IndexFloor(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint64_t> addresses = RunAddresses(n);
  TIndex index;
  for (const std::uint64_t address : addresses) {
    TRunSized run{};
    run.words[0] = address;
    index.Insert(address << 32 | (address + 15), run);
  }
  std::vector<std::uint64_t> queries(kQueries);
  std::mt19937_64 random(1);
  for (std::uint64_t& query : queries)
    query = (addresses[random() % n] + 15) << 32 | 0xFFFFFFFF;  // the run's last byte
  // Each run found is the one whose address the query names.
  for (std::size_t i = 0; i < 1000; ++i) {
    const TIndex::TPlace at = index.Floor(queries[i]);
    if (!at || (index.Value(at).words[0] + 15) != queries[i] >> 32) wrongResult = true;
  }
  std::size_t i = 0;
  std::uint64_t chain = 0;  // 0, but only the last lookup can tell
  for (auto _ : state) {
    const TIndex::TPlace at = index.Floor(queries[i] | chain);
    chain = index.Value(at).words[1];  // 0 in every run
    i = (i + 1) & (kQueries - 1);
  }
  benchmark::DoNotOptimize(chain);
  state.counters["entries"] = static_cast<double>(n);
}

void MemoryRead(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // A leaf of 16 entries holds its count, keys, values and links in 1,216
  // bytes, and a leaf is about two thirds full after random inserts.
  const std::size_t words = n * 1216 / 16 * 3 / 2 / 8;
  // Backed as the index's blocks are: 2 MiB aligned, offered for huge pages.
  constexpr std::size_t kBlock = std::size_t{2} << 20;
  const std::size_t bytes = (words * 8 + kBlock - 1) / kBlock * kBlock;
  void* block = ::operator new (bytes, std::align_val_t{kBlock});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  std::memset(block, 0, bytes);  // every page touched before timing
  const auto* memory = static_cast<const std::uint64_t*>(block);
  std::vector<std::uint32_t> places(kQueries);
  std::mt19937_64 random(1);
  for (std::uint32_t& place : places)
    place = static_cast<std::uint32_t>(random() % words);
  std::size_t i = 0;
  std::uint64_t chain = 0;
  for (auto _ : state) {
    chain = memory[places[i] ^ chain];
    i = (i + 1) & (kQueries - 1);
  }
  benchmark::DoNotOptimize(chain);
  state.counters["entries"] = static_cast<double>(n);
  ::operator delete (block, std::align_val_t{kBlock});
}

}  // namespace

BENCHMARK(IndexFloor)->Name("index_floor")->RangeMultiplier(4)->Range(1 << 14, 1 << 22);
BENCHMARK(MemoryRead)->Name("memory_read")->RangeMultiplier(4)->Range(1 << 14, 1 << 22);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (wrongResult) {
    std::fputs("index_lookup_bench: a lookup did not find the run it looked for\n", stderr);
    return 1;
  }
  return 0;
}
