// SPDX-License-Identifier: MIT
#include "convert/ordered_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/convert/failing_allocations.h"

namespace vantrel {
namespace {

using TOracle = std::map<std::uint32_t, std::uint32_t>;

// Every entry of `index` in order, walked forward with Next.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Forward(const TOrderedIndex& index) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (auto at = index.First(); at; at = index.Next(at))
    entries.emplace_back(index.Key(at), index.Value(at));
  return entries;
}

// The same walked backward with Prev from the last entry, put back in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Backward(const TOrderedIndex& index) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (auto at = index.Floor(UINT32_MAX); at; at = index.Prev(at))
    entries.emplace_back(index.Key(at), index.Value(at));
  return {entries.rbegin(), entries.rend()};
}

::testing::AssertionResult SameAs(const TOrderedIndex& index, const TOracle& oracle) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected(oracle.begin(), oracle.end());
  if (index.Size() != oracle.size())
    return ::testing::AssertionFailure() << index.Size() << " entries, expected " << oracle.size();
  if (Forward(index) != expected) return ::testing::AssertionFailure() << "walking forward";
  if (Backward(index) != expected) return ::testing::AssertionFailure() << "walking backward";
  return ::testing::AssertionSuccess();
}

// Floor(key) against the oracle's greatest key not above `key`.
::testing::AssertionResult FloorAgrees(const TOrderedIndex& index, const TOracle& oracle,
                                       std::uint32_t key) {
  const auto it = oracle.upper_bound(key);
  const auto at = index.Floor(key);
  if (it == oracle.begin()) {
    if (at) return ::testing::AssertionFailure() << "Floor(" << key << ") found " << index.Key(at);
    return ::testing::AssertionSuccess();
  }
  const auto want = std::prev(it);
  if (!at) return ::testing::AssertionFailure() << "Floor(" << key << ") found nothing";
  if (index.Key(at) != want->first || index.Value(at) != want->second) {
    return ::testing::AssertionFailure()
           << "Floor(" << key << ") found " << index.Key(at) << ", expected " << want->first;
  }
  return ::testing::AssertionSuccess();
}

TEST(OrderedIndex, EmptyFindsNothing) {
  const TOrderedIndex index;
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

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class Orders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Orders, HoldEveryKeyInOrderAndFindTheFloorOfAny) {
  TOrderedIndex index;
  TOracle oracle;
  for (std::uint32_t key : GetParam().keys) {
    const auto at = index.Insert(key, key ^ 0x5A5A5A5A);
    ASSERT_EQ(index.Key(at), key);
    ASSERT_EQ(index.Value(at), key ^ 0x5A5A5A5A);
    oracle[key] = key ^ 0x5A5A5A5A;
  }
  EXPECT_TRUE(SameAs(index, oracle));
  // Keys themselves, the gaps on either side of them, and both ends.
  for (std::uint32_t probe = 0; probe < 3 * GetParam().keys.size() + 3; ++probe)
    ASSERT_TRUE(FloorAgrees(index, oracle, probe));
  EXPECT_TRUE(FloorAgrees(index, oracle, UINT32_MAX));
}

INSTANTIATE_TEST_SUITE_P(OrderedIndex, Orders,
                         ::testing::Values(OrderCase{"Ascending", Ascending(300'000)},
                                           OrderCase{"Descending", Descending(300'000)},
                                           OrderCase{"Shuffled", Shuffled(300'000)}),
                         [](const ::testing::TestParamInfo<OrderCase>& test) {
                           return std::string(test.param.name);
                         });

// Keys moved within the room their neighbours leave, first entries of leaves
// among them: every lookup still finds them.
TEST(OrderedIndex, SetKeyMovesAKeyBetweenItsNeighbours) {
  TOrderedIndex index;
  TOracle oracle;
  for (std::uint32_t key : Shuffled(100'000)) {
    index.Insert(key * 4, key);
    oracle[key * 4] = key;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200'000; ++round) {
    const auto at = index.Floor(static_cast<std::uint32_t>(random() % (12 * 100'000)));
    if (!at) continue;
    const std::uint32_t key = index.Key(at);
    const auto it = oracle.find(key);
    const std::uint32_t low = it == oracle.begin() ? 0 : std::prev(it)->first + 1;
    const std::uint32_t high = std::next(it) == oracle.end() ? key + 100 : std::next(it)->first - 1;
    const std::uint32_t moved = low + static_cast<std::uint32_t>(random() % (high - low + 1));
    const std::uint32_t value = it->second;
    index.SetKey(at, moved);
    oracle.erase(it);
    oracle[moved] = value;
    ASSERT_TRUE(FloorAgrees(index, oracle, moved));
    ASSERT_TRUE(FloorAgrees(index, oracle, moved - 1));
  }
  EXPECT_TRUE(SameAs(index, oracle));
  for (std::uint32_t probe = 0; probe < 12 * 100'000; probe += 7)
    ASSERT_TRUE(FloorAgrees(index, oracle, probe));
}

// An allocation that fails at any point of an Insert leaves the index as it
// was; the same Insert then succeeds.
TEST(OrderedIndex, AFailedInsertLeavesTheIndexAsItWas) {
  TOrderedIndex index;
  TOracle oracle;
  std::size_t failed = 0;
  for (std::uint32_t key : Shuffled(20'000)) {
    for (long allowed = 0;; ++allowed) {
      testing::FailAllocationsAfter(allowed);
      bool inserted = false;
      try {
        index.Insert(key, ~key);
        inserted = true;
      } catch (const std::bad_alloc&) {
        ++failed;
      }
      testing::FailAllocationsAfter(-1);
      if (inserted) break;
      ASSERT_TRUE(SameAs(index, oracle)) << "after a failure at allocation " << allowed;
    }
    oracle[key] = ~key;
  }
  EXPECT_GT(failed, 500u);  // the premise: inserts that split nodes met failures
  EXPECT_TRUE(SameAs(index, oracle));
}

}  // namespace
}  // namespace vantrel
