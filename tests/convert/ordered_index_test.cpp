// SPDX-License-Identifier: MIT
#include "convert/hex/ordered_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/failing_allocations.h"

namespace vantrel {
namespace {

// A value of a cache line's size, as the checker's runs are; its words all
// tell which key it went in with.
struct TWide {
  std::array<std::uint32_t, 16> words;
  friend bool operator==(const TWide&, const TWide&) = default;
};

TWide WideFor(std::uint32_t key) {
  TWide wide;
  for (std::uint32_t i = 0; i < wide.words.size(); ++i)
    wide.words[i] = key * 31 + i;
  return wide;
}

// Indexes of three shapes: the default one, one whose leaves hold 4 entries
// (deep trees, a split every few inserts), and one of wide values.
using TNarrow = TOrderedIndex<std::uint32_t>;
using TSmallLeaves = TOrderedIndex<std::uint32_t, 4>;
using TWideValues = TOrderedIndex<TWide, 48>;

std::uint32_t ValueFor(std::uint32_t key, std::uint32_t*) {
  return key ^ 0x5A5A5A5A;
}
TWide ValueFor(std::uint32_t key, TWide*) {
  return WideFor(key);
}

template <typename TIndex>
using TValueOf = std::remove_cvref_t<decltype(std::declval<TIndex&>().Value({}))>;

template <typename TIndex>
using TOracle = std::map<std::uint32_t, TValueOf<TIndex>>;

// Every entry of `index` in order, walked forward with Next.
template <typename TIndex>
std::vector<std::pair<std::uint32_t, TValueOf<TIndex>>> Forward(const TIndex& index) {
  std::vector<std::pair<std::uint32_t, TValueOf<TIndex>>> entries;
  for (auto at = index.First(); at; at = index.Next(at))
    entries.emplace_back(index.Key(at), index.Value(at));
  return entries;
}

// The same walked backward with Prev from the last entry, put back in order.
template <typename TIndex>
std::vector<std::pair<std::uint32_t, TValueOf<TIndex>>> Backward(const TIndex& index) {
  std::vector<std::pair<std::uint32_t, TValueOf<TIndex>>> entries;
  for (auto at = index.Floor(UINT32_MAX); at; at = index.Prev(at))
    entries.emplace_back(index.Key(at), index.Value(at));
  return {entries.rbegin(), entries.rend()};
}

template <typename TIndex>
::testing::AssertionResult SameAs(const TIndex& index, const TOracle<TIndex>& oracle) {
  const std::vector<std::pair<std::uint32_t, TValueOf<TIndex>>> expected(oracle.begin(),
                                                                         oracle.end());
  if (index.Size() != oracle.size())
    return ::testing::AssertionFailure() << index.Size() << " entries, expected " << oracle.size();
  if (Forward(index) != expected) return ::testing::AssertionFailure() << "walking forward";
  if (Backward(index) != expected) return ::testing::AssertionFailure() << "walking backward";
  return ::testing::AssertionSuccess();
}

// Floor(key) against the oracle's greatest key not above `key`.
template <typename TIndex>
::testing::AssertionResult FloorAgrees(const TIndex& index, const TOracle<TIndex>& oracle,
                                       std::uint32_t key) {
  const auto it = oracle.upper_bound(key);
  const auto at = index.Floor(key);
  if (it == oracle.begin()) {
    if (at) return ::testing::AssertionFailure() << "Floor(" << key << ") found " << index.Key(at);
    return ::testing::AssertionSuccess();
  }
  const auto want = std::prev(it);
  if (!at) return ::testing::AssertionFailure() << "Floor(" << key << ") found nothing";
  if (index.Key(at) != want->first || !(index.Value(at) == want->second)) {
    return ::testing::AssertionFailure()
           << "Floor(" << key << ") found " << index.Key(at) << ", expected " << want->first;
  }
  return ::testing::AssertionSuccess();
}

// Inserts `key`, every other time next to the place Floor finds for it.
template <typename TIndex>
typename TIndex::TPlace Add(TIndex& index, std::uint32_t key, bool afterFloor) {
  const auto value = ValueFor(key, static_cast<TValueOf<TIndex>*>(nullptr));
  return afterFloor ? index.InsertAfter(index.Floor(key), key, value) : index.Insert(key, value);
}

TEST(OrderedIndex, EmptyFindsNothing) {
  const TNarrow index;
  EXPECT_EQ(index.Size(), 0u);
  EXPECT_FALSE(index.First());
  EXPECT_FALSE(index.Floor(0));
  EXPECT_FALSE(index.Floor(UINT32_MAX));
}

// Keys in three orders, so that inserts land at the end, at the start and
// everywhere, and splits happen at every level of a tree three levels deep.
struct OrderCase {
  const char* name;
  std::vector<std::uint32_t> keys;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::uint32_t> Ascending(std::uint32_t n) {
  std::vector<std::uint32_t> keys;
  for (std::uint32_t i = 0; i < n; ++i)
    keys.push_back(3 * i + 1);
  return keys;
}

std::vector<std::uint32_t> Descending(std::uint32_t n) {
  std::vector<std::uint32_t> keys = Ascending(n);
  return {keys.rbegin(), keys.rend()};
}

std::vector<std::uint32_t> Shuffled(std::uint32_t n) {
  std::vector<std::uint32_t> keys = Ascending(n);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(20260101));
  return keys;
}

template <typename TIndex>
void ExpectEveryKeyInOrderAndEveryFloor(const std::vector<std::uint32_t>& keys) {
  TIndex index;
  TOracle<TIndex> oracle;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint32_t key = keys[i];
    const auto value = ValueFor(key, static_cast<TValueOf<TIndex>*>(nullptr));
    const auto at = Add(index, key, i % 2 == 1);
    ASSERT_EQ(index.Key(at), key);
    ASSERT_TRUE(index.Value(at) == value);
    oracle[key] = value;
  }
  EXPECT_TRUE(SameAs(index, oracle));
  // Keys themselves, the gaps on either side of them, and both ends.
  for (std::uint32_t probe = 0; probe < 3 * keys.size() + 3; ++probe)
    ASSERT_TRUE(FloorAgrees(index, oracle, probe));
  EXPECT_TRUE(FloorAgrees(index, oracle, UINT32_MAX));
}

class Orders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Orders, HoldEveryKeyInOrderAndFindTheFloorOfAny) {
  ExpectEveryKeyInOrderAndEveryFloor<TNarrow>(GetParam().keys);
  ExpectEveryKeyInOrderAndEveryFloor<TSmallLeaves>(GetParam().keys);
  ExpectEveryKeyInOrderAndEveryFloor<TWideValues>(GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(OrderedIndex, Orders,
                         ::testing::Values(OrderCase{"Ascending", Ascending(200'000)},
                                           OrderCase{"Descending", Descending(200'000)},
                                           OrderCase{"Shuffled", Shuffled(200'000)}),
                         [](const ::testing::TestParamInfo<OrderCase>& test) {
                           return std::string(test.param.name);
                         });

// 64-bit keys, all above 2^32 but for a few: Floor agrees with the map's
// greatest key not above any probe.
TEST(OrderedIndex, TakesKeysOfSixtyFourBits) {
  TOrderedIndex<std::uint32_t, 32, std::uint64_t> index;
  std::map<std::uint64_t, std::uint32_t> oracle;
  std::mt19937_64 random(11);
  for (std::uint32_t i = 0; i < 100'000; ++i) {
    const std::uint64_t key = i < 10 ? i : random() | std::uint64_t{1} << 33;
    if (oracle.count(key) != 0) continue;
    const auto at = i % 2 == 0 ? index.Insert(key, i) : index.InsertAfter(index.Floor(key), key, i);
    ASSERT_EQ(index.Key(at), key);
    oracle[key] = i;
  }
  ASSERT_EQ(index.Size(), oracle.size());
  for (int probe = 0; probe < 200'000; ++probe) {
    const std::uint64_t key = probe % 100 == 0 ? random() % 20 : random();
    const auto it = oracle.upper_bound(key);
    const auto at = index.Floor(key);
    if (it == oracle.begin()) {
      ASSERT_FALSE(at) << key;
    } else {
      ASSERT_TRUE(at) << key;
      ASSERT_EQ(index.Key(at), std::prev(it)->first);
      ASSERT_EQ(index.Value(at), std::prev(it)->second);
    }
  }
}

// Keys moved within the room their neighbours leave, first entries of leaves
// among them, values changed in place, and new keys inserted among the moved
// ones (which the index must then route by the moved keys): every lookup
// still finds them.
template <typename TIndex>
void ExpectKeysMovedBetweenNeighboursFound() {
  TIndex index;
  TOracle<TIndex> oracle;
  for (std::uint32_t key : Shuffled(50'000)) {
    index.Insert(key * 4, key);
    oracle[key * 4] = key;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 100'000; ++round) {
    const auto at = index.Floor(static_cast<std::uint32_t>(random() % (12 * 50'000)));
    if (!at) continue;
    const std::uint32_t key = index.Key(at);
    const auto it = oracle.find(key);
    const std::uint32_t low = it == oracle.begin() ? 0 : std::prev(it)->first + 1;
    const std::uint32_t high = std::next(it) == oracle.end() ? key + 100 : std::next(it)->first - 1;
    const std::uint32_t moved = low + static_cast<std::uint32_t>(random() % (high - low + 1));
    const std::uint32_t value = it->second + 1;
    index.SetKey(at, moved);
    index.Value(at) = value;
    oracle.erase(it);
    oracle[moved] = value;
    ASSERT_TRUE(FloorAgrees(index, oracle, moved));
    ASSERT_TRUE(FloorAgrees(index, oracle, moved - 1));
    const auto added = static_cast<std::uint32_t>(random() % (12 * 50'000));
    if (round % 4 == 0 && oracle.count(added) == 0) {
      Add(index, added, round % 8 == 0);
      oracle[added] = ValueFor(added, static_cast<TValueOf<TIndex>*>(nullptr));
      ASSERT_TRUE(FloorAgrees(index, oracle, added));
    }
  }
  EXPECT_TRUE(SameAs(index, oracle));
  for (std::uint32_t probe = 0; probe < 12 * 50'000; probe += 7)
    ASSERT_TRUE(FloorAgrees(index, oracle, probe));
}

TEST(OrderedIndex, SetKeyMovesAKeyBetweenItsNeighbours) {
  ExpectKeysMovedBetweenNeighboursFound<TNarrow>();
  ExpectKeysMovedBetweenNeighboursFound<TSmallLeaves>();
}

// An allocation that fails at any point of an insert leaves the index as it
// was; the same insert then succeeds.
template <typename TIndex>
void ExpectFailedInsertsToLeaveItAsItWas(std::size_t minimumFailures) {
  TIndex index;
  TOracle<TIndex> oracle;
  std::size_t failed = 0;
  const std::vector<std::uint32_t> keys = Shuffled(10'000);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint32_t key = keys[i];
    for (long allowed = 0;; ++allowed) {
      testing::FailAllocationsAfter(allowed);
      bool inserted = false;
      try {
        Add(index, key, i % 2 == 1);
        inserted = true;
      } catch (const std::bad_alloc&) {
        ++failed;
      }
      testing::FailAllocationsAfter(-1);
      if (inserted) break;
      ASSERT_TRUE(SameAs(index, oracle)) << "after a failure at allocation " << allowed;
    }
    oracle[key] = ValueFor(key, static_cast<TValueOf<TIndex>*>(nullptr));
  }
  // The premise: inserts that grew the node pools met failures (each growth
  // makes two allocations, and the pools grow by blocks, a few times here).
  EXPECT_GE(failed, minimumFailures);
  EXPECT_TRUE(SameAs(index, oracle));
}

TEST(OrderedIndex, AFailedInsertLeavesTheIndexAsItWas) {
  ExpectFailedInsertsToLeaveItAsItWas<TNarrow>(8);
  ExpectFailedInsertsToLeaveItAsItWas<TSmallLeaves>(12);
}

}  // namespace
}  // namespace vantrel
