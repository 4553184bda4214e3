// SPDX-License-Identifier: MIT
#include "convert/hex/record_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "convert/hex/ordered_index.h"
#include "convert/hex/record_layout.h"

namespace vantrel {
namespace {

struct TTypeInfo {
  const char* name;
  unsigned dataBytes;
  bool zeroOffset;  // the load offset must be 0000
};

// Names, required lengths and offsets of the record types other than data,
// by type; data records may have any length and offset.
constexpr std::array<TTypeInfo, 6> kTypes = {{
    {"data record", 0, false},
    {"end-of-file record", 0, false},
    {"extended segment address record", 2, true},
    {"start segment address record", 4, true},
    {"extended linear address record", 2, true},
    {"start linear address record", 4, true},
}};

std::string Hex(std::uint64_t value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buffer;
}

// An address with at least four digits: 0x0102, 0x1FFFF.
std::string Address(std::uint64_t value) {
  return Hex(value, 4);
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

std::string ShowCharacter(unsigned char c) {
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + '\'';
  return Hex(c, 2);
}

// A line end after a record read again: the record's line ended there.
bool EndsALine(char c) {
  return c == '\r' || c == '\n' || c == 26;
}

// The widest gap between the records of a run (see TRun).
constexpr std::int64_t kMaxGap = 256;
// Runs in each leaf of the checker's index: few enough that a leaf's keys and
// runs are asked for from memory at once (see TOrderedIndex::Floor).
constexpr unsigned kIndexLeafFan = 16;

// Elements appended one after another. The room grows in powers of two
// through realloc, which moves a large block without copying it, so appending
// costs amortised constant time per element. Rewind keeps the elements and
// their room and appends from the start again, over them: what is appended
// may come from the log itself, from a place at or past where it goes.
template <typename T>
class TAppendLog {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TAppendLog() = default;
  ~TAppendLog() { std::free(data_); }
  TAppendLog(TAppendLog&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        room_(std::exchange(other.room_, 0)) {}
  TAppendLog& operator=(TAppendLog&&) = delete;

  std::uint64_t Size() const noexcept { return size_; }
  const T* At(std::uint64_t position) const noexcept { return data_ + position; }
  T& operator[](std::uint64_t position) noexcept { return data_[position]; }
  const T& operator[](std::uint64_t position) const noexcept { return data_[position]; }

  void Append(const T* items, std::size_t n) {
    if (size_ + n > room_) {
      const std::size_t room = std::bit_ceil(std::max<std::size_t>(size_ + n, 4096 / sizeof(T)));
      void* grown = std::realloc(data_, room * sizeof(T));
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<T*>(grown);
      room_ = room;
    }
    if (n != 0) std::memmove(data_ + size_, items, n * sizeof(T));
    size_ += n;
  }
  void Rewind() noexcept { size_ = 0; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};
using TByteLog = TAppendLog<std::uint8_t>;

// A run of records. Record k stands in period q = k / period at place
// j = k % period, and
//   starts at address  anchor + q * step + (j == 1 ? second : 0),
//   has                length[j] bytes,
//   stands on line     line + q * lineStep + (j == 1 ? lineSecond : 0),
//   is found at        locator + q * locStep + (j == 1 ? locSecond : 0)
// (its line's offset in the input with a line source, else the place of its
// byte 0 in the byte log). Record 0 owns its bytes [phase, firstEnd), where
// the others, placed earlier, do not hold them; every later record owns all
// of its bytes. The records go up or down by address, never overlap, and
// leave gaps of at most kMaxGap between them. The steps are known once the
// records show them: a period's first record from its second (count 2), the
// period (count period + 1). Every record has the checksum state `badSum`,
// and load offsets that move with its addresses.
struct TRun {
  std::int64_t anchor;  // may lie below 0 for a record that wraps
  std::int32_t step;
  std::int32_t second;
  std::uint64_t count;
  std::uint64_t line;
  std::uint64_t locator;
  std::uint32_t lineStep;
  std::uint32_t lineSecond;
  std::uint32_t locStep;
  std::uint32_t locSecond;
  std::uint16_t loadOffset;  // of record 0
  std::uint8_t length[2];
  std::uint8_t phase;
  std::uint8_t firstEnd;
  std::uint8_t period;  // 1, or 2 for records of two kinds in turn
  bool badSum;

  bool StepKnown() const noexcept { return count > period; }
  bool Descending() const noexcept { return count > 1 && (period == 1 ? step : second) < 0; }
  bool SecondOfPeriod(std::uint64_t k) const noexcept { return period == 2 && (k & 1) != 0; }
  std::uint64_t PeriodOf(std::uint64_t k) const noexcept { return period == 1 ? k : k >> 1; }

  std::int64_t Start(std::uint64_t k) const noexcept {
    return anchor + static_cast<std::int64_t>(PeriodOf(k)) * step +
           (SecondOfPeriod(k) ? second : 0);
  }
  unsigned Length(std::uint64_t k) const noexcept { return length[SecondOfPeriod(k) ? 1 : 0]; }
  std::uint64_t LineOf(std::uint64_t k) const noexcept {
    return line + PeriodOf(k) * lineStep + (SecondOfPeriod(k) ? lineSecond : 0);
  }
  std::uint64_t LocatorOf(std::uint64_t k) const noexcept {
    return locator + PeriodOf(k) * locStep + (SecondOfPeriod(k) ? locSecond : 0);
  }
  std::uint16_t LoadOffsetOf(std::uint64_t k) const noexcept {
    return static_cast<std::uint16_t>(loadOffset + (Start(k) - anchor));
  }
  unsigned OwnedFrom(std::uint64_t k) const noexcept { return k == 0 ? phase : 0; }
  unsigned OwnedTo(std::uint64_t k) const noexcept { return k == 0 ? firstEnd : Length(k); }

  // The addresses from the lowest byte owned to past the highest.
  std::int64_t Low() const noexcept { return Descending() ? Start(count - 1) : anchor + phase; }
  std::int64_t High() const noexcept {
    return Descending() ? anchor + firstEnd : Start(count - 1) + OwnedTo(count - 1);
  }

  // In address order: the first record whose bytes reach past `x`, and the
  // record after `k`; `count` for none.
  std::uint64_t FirstEndingAfter(std::int64_t x) const noexcept {
    const auto endOf = [this](std::uint64_t k) {
      return Start(k) + static_cast<std::int64_t>(Length(k));
    };
    if (!Descending()) {
      std::uint64_t k = 0;
      if (StepKnown() && x > anchor) {
        const auto q = static_cast<std::uint64_t>((x - anchor) / step);
        k = std::min(q, (count - 1) / period) * period;
      }
      while (k > 0 && endOf(k - 1) > x)
        --k;
      while (k < count && endOf(k) <= x)
        ++k;
      return k;
    }
    // Down by address: the last record, in the run's order, that ends past x.
    std::uint64_t k = count - 1;
    if (StepKnown()) {
      const std::int64_t above = anchor + length[0] - 1 - x;
      if (above < 0) return count;
      const auto q = static_cast<std::uint64_t>(above / -static_cast<std::int64_t>(step));
      k = std::min(q, (count - 1) / period) * period;
      while (k + 1 < count && endOf(k + 1) > x)
        ++k;
    }
    for (;;) {
      if (endOf(k) > x) return k;
      if (k == 0) return count;
      --k;
    }
  }
  std::uint64_t NextByAddress(std::uint64_t k) const noexcept {
    if (!Descending()) return k + 1;
    return k == 0 ? count : k - 1;
  }

  // Gives the run only its records before `k`.
  void KeepBefore(std::uint64_t k) noexcept {
    count = k;
    if (count == 1) {
      period = 1;
      step = 0;
    }
  }
  // The run of this run's records from `k` on.
  TRun From(std::uint64_t k) const noexcept {
    TRun rest = *this;
    rest.anchor = Start(k);
    rest.count = count - k;
    rest.line = LineOf(k);
    rest.locator = LocatorOf(k);
    rest.loadOffset = LoadOffsetOf(k);
    rest.phase = 0;
    rest.firstEnd = static_cast<std::uint8_t>(Length(k));
    if (SecondOfPeriod(k)) {
      // The period now opens with the record of the other kind.
      std::swap(rest.length[0], rest.length[1]);
      rest.second = step - second;
      rest.lineSecond = lineStep - lineSecond;
      rest.locSecond = locStep - locSecond;
    }
    rest.KeepBefore(rest.count);
    return rest;
  }
};

}  // namespace

// The first byte of a record, in the record's order, whose address is held
// already: the first one with another value (or whose earlier record has
// changed), else the first one.
struct TRecordChecker::TOverlap {
  enum class TFound { Nothing, Repeat, Differs, Changed };
  TFound found = TFound::Nothing;
  unsigned index = 0;  // within the record
  std::uint64_t address = 0;
  std::uint8_t held = 0;
  std::uint64_t line = 0;  // that gave the byte first
  std::uint8_t value = 0;  // the record's own byte there
};

// The addresses placed so far, as runs of records (TRun) in an ordered index
// keyed by each run's lowest address. Runs never overlap, nor do the spans
// from their lowest to their highest address. A record's bytes at addresses
// that no run holds are its own: where the record is the next of a run by
// that run's steps, and the run's span can grow to it without meeting
// another, the run takes it; else it starts a run of its own (also the part
// of a record that fills a gap between held bytes, or falls in a gap of a
// run, which is then split around it). The run placed or lengthened last and
// the free addresses on either side of it are kept at hand, so that records
// in address order, up or down, touch neither the index nor another run; and
// while it goes up by known steps, so is what its next record must be, which
// the checker then takes in a few compares (TakesNext).
//
// A check that defers its comparisons (TComparisons::Deferred) keeps its runs
// apart from the index, in the order they began: each record either goes on
// one of the few runs begun or lengthened last or begins a run of its own,
// and nothing is looked up. At the end, Verify sorts the runs by their lowest
// address (a radix sort, in a few passes over memory) and walks their records
// in address order to find whether any two meet. When none do, no byte was
// given twice, and the runs in that order give the held ranges. When some do,
// CompareAll places every record again in the index, in line order, as a
// check that compares at once does, and hands back what each record gives
// again.
class TRecordChecker::TDataMap {
 public:
  TDataMap(TLineSource* source, TComparisons comparisons)
      : source_(source), deferring_(comparisons == TComparisons::Deferred) {
    if (deferring_) limitHigh_ = kNoLimit;  // TakesNext meets no run that it knows of
  }

  // A data record: its bytes, their number, its line and where it was read,
  // its load offset and whether its checksum is wrong.
  struct TRecord {
    const std::uint8_t* bytes;
    unsigned count;
    std::size_t line;
    std::uint64_t offset;
    std::uint16_t loadOffset;
    bool badSum;
  };

  using TFound = TOverlap::TFound;

  // Compares the record with the bytes held at its addresses, then places it.
  TOverlap Take(const TAddressRanges& ranges, const TRecord& record) {
    Settle();
    if (ranges.count == 1) {
      const TAddressRange& range = ranges.ranges[0];
      const auto start = static_cast<std::int64_t>(range.start);
      if (NextToLast(range)) {
        // Nothing is held there, nor does any run reach there but the last.
        if (!FollowsLast(start, record) && !Extend(lastPlace_, range.start, record)) {
          const TPlace before = start >= lastHigh_ ? lastPlace_ : index_.Prev(lastPlace_);
          NewRun(range, range.start, range.end, record, &before);
        }
        return {};
      }
      // A record that meets no run, in one look at the index.
      const TPlace below = FloorOf(range.start);
      if (!below || HighAt(below) <= start) {
        const TPlace above = below ? index_.Next(below) : index_.First();
        if (!above || LowAt(above) >= static_cast<std::int64_t>(range.end)) {
          PlaceFree(range, range.start, range.end, record, below, above);
          return {};
        }
      }
    }
    TOverlap overlap;
    TRecord compared = record;
    for (const TAddressRange& range : ranges) {
      Compare(range, compared, overlap);
      if (overlap.found == TFound::Differs || overlap.found == TFound::Changed) break;
    }
    for (const TAddressRange& range : ranges)
      Place(range, record);
    return overlap;
  }

  // In a check that defers its comparisons: places a record whose bytes are
  // one range, comparing nothing (see above). False, changing nothing, for a
  // record that wraps.
  bool Defer(const TAddressRanges& ranges, const TRecord& record) {
    if (ranges.count > 1 || (ranges.count == 1 && ranges.ranges[0].firstByte != 0)) return false;
    Settle();
    if (ranges.count == 0) return true;  // no bytes: nothing to place
    const auto start = static_cast<std::int64_t>(ranges.ranges[0].start);
    const std::uint64_t locator = LocatorFor(record, 0);
    std::size_t taker = 0;
    while (taker < recentCount_ && !TakeNext(runs_[recent_[taker]], start, record, locator))
      ++taker;
    if (taker == recentCount_) {
      const TRun run = RunOfOne(record, start, locator, 0, record.count);
      runs_.Append(&run, 1);
      recentCount_ = std::min(recentCount_ + 1, kRecentRuns);
      taker = recentCount_ - 1;
      recent_[taker] = runs_.Size() - 1;
    }
    // The run that took the record comes first.
    std::rotate(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(taker),
                recent_.begin() + static_cast<std::ptrdiff_t>(taker) + 1);
    if (source_ == nullptr) log_.Append(record.bytes, record.count);
    // Records that each start at or past the end of all before them meet
    // none of them.
    inOrder_ = inOrder_ && start >= frontier_;
    frontier_ = std::max(frontier_, start + static_cast<std::int64_t>(record.count));
    MakeHot(runs_[recent_[0]]);
    if (hot_) hotRun_ = recent_[0];
    return true;
  }

  bool Deferring() const noexcept { return deferring_; }
  // True once Verify has run.
  bool Sorted() const noexcept { return sorted_; }
  // True while a deferred check may owe a comparison: records out of address
  // order that Verify has not yet looked at.
  bool ComparisonsPending() const noexcept { return deferring_ && !sorted_ && !inOrder_; }

  // Sorts the deferred runs by address; true when no two of their records
  // meet. Either way the runs then give the held ranges.
  bool Verify() {
    Settle();
    order_ = SortedKeys();
    std::uint64_t end = 0;
    const auto apart = [&end](std::uint64_t from, std::uint64_t to, auto) {
      if (from < end) return false;
      end = to;
      return true;
    };
    sorted_ = true;
    return ForEachDeferredRecord(order_, apart);
  }

  // Ends the deferral before the end of the file (a record that wraps, or
  // too many diagnostics held back): places every deferred record again in
  // the index, in line order, as Take does, calling found(line, overlap) for
  // each that gives an address again; the check then compares at once.
  template <typename Found>
  void CompareAll(Found&& found) {
    Settle();
    const TAppendLog<TRun> runs = std::move(runs_);
    deferring_ = false;
    sorted_ = false;
    order_ = {};
    recentCount_ = 0;
    limitHigh_ = 0;
    PlaceAgain(
        runs, [](std::uint64_t) { return true; }, found, true);
  }

  // At the end, when Verify found records that meet: places again, as
  // CompareAll does, only the records of the runs that hold a record meeting
  // another (a run without gaps stands as one record, its span). A record
  // that meets none shares no byte with any other, so leaving it out changes
  // no comparison. The runs go on giving the held ranges.
  template <typename Found>
  void CompareWhereRecordsMeet(Found&& found) {
    // Records that meet, directly or through others, in a cluster of more
    // than one: walked by where they start, a cluster ends where no record
    // before reaches.
    std::vector<bool> meets(runs_.Size());
    std::vector<std::uint64_t> cluster;
    std::uint64_t end = 0;
    bool clusterMeets = false;
    const auto close = [&] {
      if (clusterMeets) {
        for (const std::uint64_t run : cluster)
          meets[run] = true;
      }
      cluster.clear();
      clusterMeets = false;
    };
    ForEachDeferredRecord(order_, [&](std::uint64_t from, std::uint64_t to, std::uint64_t run) {
      if (from >= end) close();
      clusterMeets = clusterMeets || !cluster.empty();
      cluster.push_back(run);
      end = std::max(end, to);
      return true;
    });
    close();
    deferring_ = false;  // the index takes them as a check at once does
    PlaceAgain(
        runs_, [&meets](std::uint64_t run) { return meets[run]; }, found, false);
    deferring_ = true;
  }

  // Places the records of the runs in `runs` that `chosen` picks again in the
  // index, in line order, each as Take does, calling found(line, overlap) for
  // each that gives an address again. Without a source, and `inPlace`, the
  // log is written again in place: the bytes that Take keeps of a record are
  // at most those the deferral kept, in the same order. Else the bytes Take
  // keeps go after the deferral's.
  template <typename Chosen, typename Found>
  void PlaceAgain(const TAppendLog<TRun>& runs, Chosen&& chosen, Found&& found, bool inPlace) {
    if (source_ == nullptr && inPlace) log_.Rewind();
    std::array<std::uint8_t, kMaxDataBytes> bytes{};  // a record's, while the log may grow
    // The records of the runs in line order: each run's go up by line, and
    // the runs began in line order, so a heap of the runs under way merges
    // them.
    struct TCursor {
      std::uint64_t line;
      std::uint64_t run;
      std::uint64_t k;
    };
    const auto later = [](const TCursor& a, const TCursor& b) { return a.line > b.line; };
    std::vector<TCursor> heap;
    std::uint64_t begun = 0;
    for (;;) {
      while (begun < runs.Size() && !chosen(begun))
        ++begun;
      if (begun == runs.Size() && heap.empty()) break;
      if (begun < runs.Size() && (heap.empty() || runs[begun].line < heap.front().line)) {
        heap.push_back({runs[begun].line, begun, 0});
        std::push_heap(heap.begin(), heap.end(), later);
        ++begun;
        continue;
      }
      std::pop_heap(heap.begin(), heap.end(), later);
      TCursor at = heap.back();
      heap.pop_back();
      const TRun& run = runs[at.run];
      const auto start = static_cast<std::uint64_t>(run.Start(at.k));
      const unsigned count = run.Length(at.k);
      const std::uint64_t locator = run.LocatorOf(at.k);
      TAddressRanges ranges;
      ranges.ranges[0] = {start, start + count, 0};
      ranges.count = 1;
      const std::uint8_t* given = nullptr;
      if (source_ == nullptr) {
        given = log_.At(locator);
        if (!inPlace)
          given = static_cast<const std::uint8_t*>(std::memcpy(bytes.data(), given, count));
      }
      const auto line = static_cast<std::size_t>(at.line);
      const TRecord record{given, count, line, locator, run.LoadOffsetOf(at.k), run.badSum};
      const TOverlap overlap = Take(ranges, record);
      if (overlap.found != TFound::Nothing) found(record.line, overlap);
      if (++at.k < run.count) {
        at.line = run.LineOf(at.k);
        heap.push_back(at);
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
    // A base may have changed since the last record: TakesNext waits for a
    // record placed anew.
    Settle();
  }

  // The commonest case of all, a file in address order upwards: while the
  // last run, of records of one length going up by known steps, takes the
  // records that they put next, what the next must be is kept here, and the
  // run and its key get the records so taken when anything else looks at
  // them (Settle). The record's load offset stands for its
  // address: the caller ends this (Settle) when the base changes. True when
  // the record, a sound data record, was taken so.
  bool TakesNext(const THexRecord& record) {
    if (!hot_ || record.loadOffset != hotOffset_ || record.line != hotLine_ ||
        record.count != hotLength_ || hotOffset_ + record.count > TAddressTracker::kSegmentSize ||
        hotStart_ + record.count > limitHigh_ ||
        (source_ != nullptr ? record.offset : log_.Size()) != hotLocator_) {
      return false;
    }
    ++hotTaken_;
    lastHigh_ = hotStart_ + record.count;
    hotStart_ += hotStep_;
    hotOffset_ += static_cast<std::uint64_t>(hotStep_);
    hotLine_ += hotLineStep_;
    hotLocator_ += hotLocStep_;
    if (source_ == nullptr) log_.Append(record.data.data(), record.count);
    return true;
  }
  // Gives the last run the records that TakesNext took for it.
  void Settle() noexcept {
    if (!hot_) return;
    hot_ = false;
    if (hotTaken_ == 0) return;
    if (deferring_) {
      runs_[hotRun_].count += hotTaken_;
      hotTaken_ = 0;
      frontier_ = std::max(frontier_, runs_[hotRun_].High());  // they went up
      return;
    }
    index_.Value(lastPlace_).count += hotTaken_;
    hotTaken_ = 0;
    index_.SetKey(lastPlace_, KeyOf(lastLow_, lastHigh_));
  }

  // The held ranges in address order, adjacent ones joined, each handed to
  // `each` once it is whole; in a deferred check, from its runs sorted.
  void ForEachHeldRange(const std::function<void(const THeldRange&)>& each) const {
    std::optional<THeldRange> pending;
    // In a deferred check records may meet: by where they start, each
    // reaches on or starts a range.
    const auto join = [&](std::uint64_t from, std::uint64_t to, auto...) {
      if (pending && pending->end >= from) {
        pending->end = std::max(pending->end, to);
      } else {
        if (pending) each(*pending);
        pending = THeldRange{from, to};
      }
      return true;
    };
    if (deferring_) {
      if (sorted_) {
        ForEachDeferredRecord(order_, join);
      } else {
        ForEachDeferredRecord(SortedKeys(), join);  // asked before the end
      }
    } else {
      for (TPlace at = index_.First(); at; at = index_.Next(at)) {
        const TRun run = RunOf(at);
        for (std::uint64_t k = run.Descending() ? run.count - 1 : 0; k < run.count;
             k = run.NextByAddress(k)) {
          join(static_cast<std::uint64_t>(run.Start(k) + run.OwnedFrom(k)),
               static_cast<std::uint64_t>(run.Start(k) + run.OwnedTo(k)));
        }
      }
    }
    if (pending) each(*pending);
  }

  // The end of the highest held range, 0 when nothing is held: the highest
  // run's, since no two runs' spans overlap; in a deferred check, the end of
  // the highest record, which it follows as they come (once settled).
  std::uint64_t HeldEnd() const noexcept {
    if (deferring_) return static_cast<std::uint64_t>(frontier_);
    const TPlace last = index_.Floor(std::numeric_limits<std::uint64_t>::max());
    return last ? static_cast<std::uint64_t>(HighAt(last)) : 0;
  }

  std::size_t RunCount() const noexcept { return deferring_ ? runs_.Size() : index_.Size(); }
  std::uint64_t KeptBytes() const noexcept { return log_.Size(); }

 private:
  // The index holds each run whole beside its key (KeyOf), so that a look at
  // a run costs no wait for memory beyond the one for its leaf.
  using TIndex = TOrderedIndex<TRun, kIndexLeafFan, std::uint64_t>;
  using TPlace = TIndex::TPlace;

  static constexpr std::int64_t kNoLimit = std::int64_t{1} << 40;
  // The deferred runs that a record may go on: interleaved streams of
  // records, up to this many, make a run each.
  static constexpr std::size_t kRecentRuns = 4;

  // A deferred run's key (KeyOf) and its place in the runs, with kWholeRun
  // set for a run without gaps.
  static constexpr std::uint64_t kWholeRun = std::uint64_t{1} << 63;
  struct TRunKey {
    std::uint64_t key;
    std::uint64_t run;
  };
  // Sorts by lowest address (the key's upper half), a byte at a time from
  // the lowest, skipping the bytes that every key shares.
  static void SortByLow(std::vector<TRunKey>& keys) {
    constexpr int kDigits = 4;
    std::array<std::array<std::uint64_t, 256>, kDigits> counts{};
    for (const TRunKey& key : keys) {
      for (int d = 0; d < kDigits; ++d)
        ++counts[d][(key.key >> (32 + 8 * d)) & 0xFF];
    }
    std::vector<TRunKey> spare;
    for (int d = 0; d < kDigits; ++d) {
      const int shift = 32 + 8 * d;
      std::array<std::uint64_t, 256>& places = counts[d];
      if (keys.empty() || places[(keys[0].key >> shift) & 0xFF] == keys.size()) continue;
      std::uint64_t place = 0;
      for (std::uint64_t& c : places)
        place += std::exchange(c, place);
      spare.resize(keys.size());
      for (const TRunKey& key : keys)
        spare[places[(key.key >> shift) & 0xFF]++] = key;
      keys.swap(spare);
    }
  }
  // The deferred runs' keys, sorted by lowest address.
  std::vector<TRunKey> SortedKeys() const {
    const std::uint64_t n = runs_.Size();
    std::vector<TRunKey> keys(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const TRun& run = runs_[i];
      // Whole when its records leave no gap: its span is then all its bytes,
      // and the walks below need not look at its records.
      const std::uint64_t bytes =
          run.period == 1 ? run.count * run.length[0]
                          : (run.count + 1) / 2 * run.length[0] + run.count / 2 * run.length[1];
      const bool whole = static_cast<std::uint64_t>(run.High() - run.Low()) == bytes;
      keys[i] = {KeyOf(run), whole ? i | kWholeRun : i};
    }
    SortByLow(keys);
    return keys;
  }

  // Calls each(from, to, run) for the bytes of every record of the deferred
  // runs by where they start (`order` from SortedKeys), while it returns
  // true; false when it returned false. Runs whose spans interleave (records
  // with gaps between them, and others in the gaps) are merged record by
  // record; a run without gaps is its span, since no record of a run that
  // began below it may start below its lowest address any more.
  template <typename Each>
  bool ForEachDeferredRecord(const std::vector<TRunKey>& order, Each&& each) const {
    // The runs with gaps under way, each at its next record by address.
    struct TCursor {
      std::int64_t start;
      std::int64_t end;
      std::uint64_t run;
      std::uint64_t k;
    };
    const auto later = [](const TCursor& a, const TCursor& b) { return a.start > b.start; };
    std::vector<TCursor> heap;
    const auto emitBelow = [&](std::int64_t limit) {
      while (!heap.empty() && heap.front().start < limit) {
        std::pop_heap(heap.begin(), heap.end(), later);
        TCursor& at = heap.back();
        if (!each(static_cast<std::uint64_t>(at.start), static_cast<std::uint64_t>(at.end), at.run))
          return false;
        const TRun& run = runs_[at.run];
        at.k = run.NextByAddress(at.k);
        if (at.k == run.count) {
          heap.pop_back();
        } else {
          at.start = run.Start(at.k) + run.OwnedFrom(at.k);
          at.end = run.Start(at.k) + run.OwnedTo(at.k);
          std::push_heap(heap.begin(), heap.end(), later);
        }
      }
      return true;
    };
    for (const TRunKey& key : order) {
      const auto low = static_cast<std::int64_t>(key.key >> 32);
      const auto high = static_cast<std::int64_t>(key.key & 0xFFFFFFFF) + 1;
      if (!emitBelow(low)) return false;
      if ((key.run & kWholeRun) != 0) {
        if (!each(static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high),
                  key.run & ~kWholeRun)) {
          return false;
        }
        continue;
      }
      const std::uint64_t at = key.run;
      const TRun& run = runs_[at];
      const std::uint64_t k = run.Descending() ? run.count - 1 : 0;
      heap.push_back({run.Start(k) + run.OwnedFrom(k), run.Start(k) + run.OwnedTo(k), at, k});
      std::push_heap(heap.begin(), heap.end(), later);
    }
    return emitBelow(std::numeric_limits<std::int64_t>::max());
  }

  // The line a run's next record must stand on, 0 for any: its steps fix it,
  // but for two records of one length, which a third on another line may
  // turn into pairs.
  static std::uint64_t NextLine(const TRun& run) noexcept {
    if (run.period == 1) return run.count > 2 ? run.line + run.count * run.lineStep : 0;
    return run.StepKnown() ? run.LineOf(run.count) : 0;
  }
  const TRun& RunOf(TPlace at) const noexcept { return index_.Value(at); }
  // A run's key: its lowest address, which orders the runs, and below it
  // its highest address less one, so that a record that meets no run is
  // placed, and the free addresses around a run are known, without a look
  // at the entries.
  static std::uint64_t KeyOf(std::int64_t low, std::int64_t high) noexcept {
    return static_cast<std::uint64_t>(low) << 32 | static_cast<std::uint32_t>(high - 1);
  }
  static std::uint64_t KeyOf(const TRun& run) noexcept { return KeyOf(run.Low(), run.High()); }
  std::int64_t LowAt(TPlace at) const noexcept {
    return static_cast<std::int64_t>(index_.Key(at) >> 32);
  }
  std::int64_t HighAt(TPlace at) const noexcept {
    return static_cast<std::int64_t>(index_.Key(at) & 0xFFFFFFFF) + 1;
  }
  // The run with the greatest lowest address not above `address`.
  TPlace FloorOf(std::uint64_t address) const noexcept {
    return index_.Floor(address << 32 | 0xFFFFFFFF);
  }
  // False when the run at `at` cannot take a record on `line` that lies
  // above it (`above`) or below it.
  bool MayTake(TPlace at, std::size_t line, bool above) const noexcept {
    const TRun& run = index_.Value(at);
    // A run of two records or more takes its next one past its far end only
    // (TakeNext); a run of one, on either side.
    if (run.count < 2) return true;
    if (run.Descending() == above) return false;
    const std::uint64_t next = NextLine(run);
    return next == 0 || next == line;
  }

  // Where record `record` is found again: its line with a source, else where
  // its byte `index` goes in the byte log.
  std::uint64_t LocatorFor(const TRecord& record, unsigned index) const noexcept {
    return source_ != nullptr ? record.offset : log_.Size() - index;
  }

  // True when `range` lies wholly in the free addresses next to the last run.
  bool NextToLast(const TAddressRange& range) const noexcept {
    if (!lastPlace_) return false;
    const auto start = static_cast<std::int64_t>(range.start);
    const auto end = static_cast<std::int64_t>(range.end);
    return (start >= lastHigh_ && end <= limitHigh_) || (end <= lastLow_ && start >= limitLow_);
  }

  void SetLast(TPlace at) noexcept {
    lastPlace_ = at;
    lastLow_ = LowAt(at);
    lastHigh_ = HighAt(at);
    const TPlace before = index_.Prev(at);
    const TPlace after = index_.Next(at);
    limitLow_ = before ? HighAt(before) : 0;
    limitHigh_ = after ? LowAt(after) : kNoLimit;
  }

  // A run of `record` alone, starting at `anchor` and found at `locator`,
  // which owns its bytes [phase, firstEnd).
  static TRun RunOfOne(const TRecord& record, std::int64_t anchor, std::uint64_t locator,
                       unsigned phase, unsigned firstEnd) noexcept {
    TRun run{};
    run.anchor = anchor;
    run.count = 1;
    run.line = record.line;
    run.locator = locator;
    run.loadOffset = record.loadOffset;
    run.length[0] = static_cast<std::uint8_t>(record.count);
    run.phase = static_cast<std::uint8_t>(phase);
    run.firstEnd = static_cast<std::uint8_t>(firstEnd);
    run.period = 1;
    run.badSum = record.badSum;
    return run;
  }

  // Starts a run with the bytes [from, to) of `record`, whose addresses are
  // `range`.
  // `before`, when given, is Floor(from) from the index as it stands.
  void NewRun(const TAddressRange& range, std::uint64_t from, std::uint64_t to,
              const TRecord& record, const TPlace* before = nullptr) {
    const auto index = static_cast<unsigned>(range.firstByte + (from - range.start));
    const TRun run =
        RunOfOne(record, static_cast<std::int64_t>(from) - index, LocatorFor(record, index), index,
                 static_cast<unsigned>(index + (to - from)));
    if (source_ == nullptr) log_.Append(record.bytes + index, static_cast<std::size_t>(to - from));
    const std::uint64_t key = KeyOf(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
    SetLast(before != nullptr ? index_.InsertAfter(*before, key, run) : index_.Insert(key, run));
  }

  // Makes `record`, all of whose bytes from `address` on are free, the next
  // record of the run at `at` when it is the one that the run's steps put
  // next (or, while the run has too few records to show them, when steps of
  // the run's kind lead to it). The free addresses between the run and the
  // record are the caller's to make sure of.
  bool Extend(TPlace at, std::uint64_t address, const TRecord& record) {
    const std::uint64_t locator = LocatorFor(record, 0);
    const auto start = static_cast<std::int64_t>(address);
    if (!TakeNext(index_.Value(at), start, record, locator)) return false;
    if (source_ == nullptr) log_.Append(record.bytes, record.count);
    // The record lies past the run's end, up or down: it moves one limit.
    const std::int64_t low = std::min(LowAt(at), start);
    const std::int64_t high = std::max<std::int64_t>(HighAt(at), start + record.count);
    index_.SetKey(at, KeyOf(low, high));
    if (at == lastPlace_) {
      lastLow_ = low;
      lastHigh_ = high;
    } else {
      SetLast(at);
    }
    return true;
  }

  void MakeHot(const TRun& run) noexcept {
    if (run.period != 1 || run.step <= 0 || run.count < 3 || run.badSum) return;
    const auto k = static_cast<std::int64_t>(run.count);
    hotStart_ = run.anchor + k * run.step;
    hotOffset_ = run.loadOffset + static_cast<std::uint64_t>(hotStart_ - run.anchor);
    if (hotOffset_ >= TAddressTracker::kSegmentSize) return;
    hot_ = true;
    hotTaken_ = 0;
    hotStep_ = run.step;
    hotLine_ = run.line + run.count * run.lineStep;
    hotLineStep_ = run.lineStep;
    hotLocator_ = run.locator + run.count * run.locStep;
    hotLocStep_ = run.locStep;
    hotLength_ = run.length[0];
  }

  // Extend for the commonest case, a file in address order: the last run, of
  // three records or more of one length whose steps are known, takes the record
  // that they put next. False, changing nothing, for any other case.
  bool FollowsLast(std::int64_t start, const TRecord& record) {
    TRun& run = index_.Value(lastPlace_);
    const std::uint64_t k = run.count;
    if (run.period != 1 || k < 3 || run.line + k * run.lineStep != record.line ||
        run.anchor + static_cast<std::int64_t>(k) * run.step != start ||
        run.length[0] != record.count || run.locator + k * run.locStep != LocatorFor(record, 0) ||
        run.badSum != record.badSum ||
        static_cast<std::uint16_t>(run.loadOffset + (start - run.anchor)) != record.loadOffset) {
      return false;
    }
    run.count = k + 1;
    if (source_ == nullptr) log_.Append(record.bytes, record.count);
    if (run.step > 0) {
      lastHigh_ = start + record.count;
    } else {
      lastLow_ = start;
    }
    index_.SetKey(lastPlace_, KeyOf(lastLow_, lastHigh_));
    MakeHot(run);
    return true;
  }

  // Makes the whole record `record` at `start` the next record of `run` when
  // it is the one that the run's steps put next (or, while the run has too
  // few records to show them, when steps of the run's kind lead to it).
  static bool TakeNext(TRun& run, std::int64_t start, const TRecord& record,
                       std::uint64_t locator) {
    if (run.badSum != record.badSum ||
        static_cast<std::uint16_t>(run.loadOffset + (start - run.anchor)) != record.loadOffset) {
      return false;
    }
    const std::uint64_t k = run.count;
    if (run.period == 1 && k >= 2) {
      // Records of one length, the usual run: its steps, straight.
      if (run.anchor + static_cast<std::int64_t>(k) * run.step == start &&
          run.length[0] == record.count && run.line + k * run.lineStep == record.line &&
          run.locator + k * run.locStep == locator) {
        ++run.count;
        return true;
      }
    } else if (k == 1) {
      return SetSecond(run, start, record, locator);
    } else if (!run.StepKnown()) {
      return SetPeriod(run, start, record, locator);
    } else if (run.Start(k) == start && run.Length(k) == record.count &&
               run.LineOf(k) == record.line && run.LocatorOf(k) == locator) {
      ++run.count;
      return true;
    }
    if (run.period != 1 || k != 2) return false;
    // Two records of one length, and a third that another step leads to:
    // perhaps pairs, whose period the third shows.
    TRun pairs = run;
    pairs.period = 2;
    pairs.second = run.step;
    pairs.length[1] = run.length[0];
    pairs.lineSecond = run.lineStep;
    pairs.locSecond = run.locStep;
    if (!SetPeriod(pairs, start, record, locator)) return false;
    run = pairs;
    return true;
  }

  // The second record of a run of one: a step up or down.
  static bool SetSecond(TRun& run, std::int64_t start, const TRecord& record,
                        std::uint64_t locator) {
    const std::int64_t d = start - run.anchor;
    if (d > 0) {
      // Up: record 0 must own its last byte, and the record lie past it.
      if (run.firstEnd != run.length[0] || d < run.length[0] || d - run.length[0] > kMaxGap)
        return false;
    } else {
      // Down: record 0 must own its first byte.
      const std::int64_t length = record.count;
      if (run.phase != 0 || -d < length || -d - length > kMaxGap) return false;
    }
    if (record.line <= run.line || record.line - run.line > UINT32_MAX || locator <= run.locator ||
        locator - run.locator > UINT32_MAX) {
      return false;
    }
    const auto lineStep = static_cast<std::uint32_t>(record.line - run.line);
    const auto locStep = static_cast<std::uint32_t>(locator - run.locator);
    if (record.count == run.length[0]) {
      run.period = 1;
      run.step = static_cast<std::int32_t>(d);
      run.lineStep = lineStep;
      run.locStep = locStep;
    } else {
      run.period = 2;
      run.second = static_cast<std::int32_t>(d);
      run.length[1] = static_cast<std::uint8_t>(record.count);
      run.lineSecond = lineStep;
      run.locSecond = locStep;
    }
    run.count = 2;
    return true;
  }

  // The third record of a run of two kinds in turn: the period's step, in the
  // direction of the first.
  static bool SetPeriod(TRun& run, std::int64_t start, const TRecord& record,
                        std::uint64_t locator) {
    if (record.count != run.length[0]) return false;
    const std::int64_t s = start - run.anchor;
    if (run.second > 0) {
      const std::int64_t top = run.second + run.length[1];
      if (s < top || s - top > kMaxGap) return false;
    } else {
      const std::int64_t bottom = run.second - run.length[0];
      if (s > bottom || bottom - s > kMaxGap) return false;
    }
    if (record.line <= run.line || record.line - run.line > UINT32_MAX ||
        record.line - run.line <= run.lineSecond || locator <= run.locator ||
        locator - run.locator > UINT32_MAX || locator - run.locator <= run.locSecond) {
      return false;
    }
    run.step = static_cast<std::int32_t>(s);
    run.lineStep = static_cast<std::uint32_t>(record.line - run.line);
    run.locStep = static_cast<std::uint32_t>(locator - run.locator);
    run.count = 3;
    return true;
  }

  // Calls fn(run, k, from, to) for every piece [from, to) of [start, end)
  // that a run's record k holds, in address order, while fn returns true.
  template <typename Fn>
  void ForEachHeld(std::uint64_t start, std::uint64_t end, Fn&& fn) {
    const auto s = static_cast<std::int64_t>(start);
    const auto e = static_cast<std::int64_t>(end);
    TPlace at = FloorOf(start);
    if (!at) {
      at = index_.First();
    } else if (HighAt(at) <= s) {
      at = index_.Next(at);
    }
    for (; at && LowAt(at) < e; at = index_.Next(at)) {
      const TRun run = RunOf(at);
      for (std::uint64_t k = run.FirstEndingAfter(s); k < run.count; k = run.NextByAddress(k)) {
        const std::int64_t recordStart = run.Start(k);
        if (recordStart >= e) break;
        const std::int64_t from = std::max(s, recordStart + run.OwnedFrom(k));
        const std::int64_t to = std::min(e, recordStart + run.OwnedTo(k));
        if (from < to && !fn(run, k, from, to)) return;
      }
    }
  }

  // Compares the bytes of `range` that are held already with the record's,
  // in order, adding to `overlap`. A record without its bytes (CompareAll's,
  // with a source) has its own line read again once an earlier one is read
  // back.
  void Compare(const TAddressRange& range, TRecord& record, TOverlap& overlap) {
    ForEachHeld(
        range.start, range.end,
        [&](const TRun& run, std::uint64_t k, std::int64_t from, std::int64_t to) {
          const auto given = static_cast<unsigned>(
              range.firstByte + (static_cast<std::uint64_t>(from) - range.start));
          const auto first = static_cast<unsigned>(from - run.Start(k));
          const std::uint8_t* held = HeldBytes(run, k, first);
          const auto line = static_cast<std::size_t>(run.LineOf(k));
          if (held == nullptr) {
            overlap = {TFound::Changed, given, static_cast<std::uint64_t>(from), 0, line};
            return false;
          }
          if (record.bytes == nullptr) {
            record.bytes = ReadAgain(record.offset, record.count, record.line, record.loadOffset,
                                     record.badSum, ownLine_, ownReader_);
          }
          if (record.bytes == nullptr) {
            overlap = {TFound::Changed, given, static_cast<std::uint64_t>(from), 0, record.line};
            return false;
          }
          for (std::int64_t m = 0; m < to - from; ++m) {
            const std::uint8_t value = record.bytes[given + m];
            if (held[m] == value && overlap.found != TFound::Nothing) continue;
            overlap = {held[m] == value ? TFound::Repeat : TFound::Differs,
                       static_cast<unsigned>(given + m),
                       static_cast<std::uint64_t>(from + m),
                       held[m],
                       line,
                       value};
            if (overlap.found == TFound::Differs) return false;
          }
          return true;
        });
  }

  // The bytes of record k of `run` from its byte `first` on: kept, or read
  // again through the source; nullptr when the record is no longer there.
  const std::uint8_t* HeldBytes(const TRun& run, std::uint64_t k, unsigned first) {
    if (source_ == nullptr) return log_.At(run.LocatorOf(k) + first);
    const std::uint8_t* bytes = ReadAgain(run.LocatorOf(k), run.Length(k), run.LineOf(k),
                                          run.LoadOffsetOf(k), run.badSum, reread_, rereader_);
    return bytes == nullptr ? nullptr : bytes + first;
  }

  // The data bytes of the record of `count` bytes on line `line` at `offset`,
  // read again through the source into `text` and decoded by `reader`;
  // nullptr when that line is no longer the same data record.
  using TLineText = std::array<char, kLongestRecord + 1>;
  const std::uint8_t* ReadAgain(std::uint64_t offset, unsigned count, std::uint64_t line,
                                std::uint16_t loadOffset, bool badSum, TLineText& text,
                                TRecordReader& reader) {
    const std::size_t size = kShortestRecord + 2 * std::size_t{count};
    const std::ptrdiff_t n = source_->ReadAgain(offset, text.data(), size + 1);
    if (n < static_cast<std::ptrdiff_t>(size) ||
        (n > static_cast<std::ptrdiff_t>(size) && !EndsALine(text[size]))) {
      return nullptr;
    }
    const THexRecord& again = reader.Read({{text.data(), size}, size}, line);
    if (again.shape != TRecordShape::Sound || again.count != count || again.type != rtData ||
        again.loadOffset != loadOffset || again.ChecksumRight() == badSum) {
      return nullptr;
    }
    return again.data.data();
  }

  // Places the bytes of `range` that no run holds yet.
  void Place(const TAddressRange& range, const TRecord& record) {
    std::uint64_t pos = range.start;
    while (pos < range.end) {
      const TPlace below = FloorOf(pos);
      if (below) {
        const TRun run = RunOf(below);
        const auto p = static_cast<std::int64_t>(pos);
        if (HighAt(below) > p) {
          // In that run's span: held by its record k, or in the gap before it.
          const std::uint64_t k = run.FirstEndingAfter(p);
          const std::int64_t owned = run.Start(k) + run.OwnedFrom(k);
          if (owned <= p) {
            pos = std::min<std::uint64_t>(range.end, run.Start(k) + run.OwnedTo(k));
            continue;
          }
          const std::uint64_t to = std::min<std::uint64_t>(range.end, owned);
          Split(below, p);
          NewRun(range, pos, to, record);
          pos = to;
          continue;
        }
      }
      const TPlace above = below ? index_.Next(below) : index_.First();
      const std::uint64_t to =
          above ? std::min<std::uint64_t>(range.end, static_cast<std::uint64_t>(LowAt(above)))
                : range.end;
      PlaceFree(range, pos, to, record, below, above);
      pos = to;
    }
  }

  // Places [from, to) of `range`, free addresses that no run's span reaches,
  // with `below` and `above` the runs on either side (Floor(from) and the one
  // after it). A whole record may lengthen either of them: the run placed
  // last across a gap, first, then the one below, then the one above, each
  // only where the record meets it. (Records in no order would otherwise make
  // runs of two across gaps that the next records then split.)
  void PlaceFree(const TAddressRange& range, std::uint64_t from, std::uint64_t to,
                 const TRecord& record, TPlace below, TPlace above) {
    if (range.firstByte == 0 && from == range.start && to - from == record.count) {
      const auto start = static_cast<std::int64_t>(from);
      const auto end = static_cast<std::int64_t>(to);
      const std::int64_t gapBelow = below ? start - HighAt(below) : kNoLimit;
      const std::int64_t gapAbove = above ? LowAt(above) - end : kNoLimit;
      const bool belowIsLast = below && below == lastPlace_;
      const bool aboveIsLast = above && above == lastPlace_;
      if (aboveIsLast && gapAbove <= kMaxGap && Extend(above, from, record)) return;
      if (belowIsLast && gapBelow <= kMaxGap && Extend(below, from, record)) return;
      if (below && !belowIsLast && gapBelow == 0 && MayTake(below, record.line, true) &&
          Extend(below, from, record)) {
        return;
      }
      if (above && !aboveIsLast && gapAbove == 0 && MayTake(above, record.line, false) &&
          Extend(above, from, record)) {
        return;
      }
    }
    NewRun(range, from, to, record, &below);
  }

  // Splits the run at `at` around the free address `x` in a gap between its
  // records: the records on the far side of the gap make a run of their own.
  void Split(TPlace at, std::int64_t x) {
    // Only a run of two records or more has gaps.
    TRun& run = index_.Value(at);
    const std::uint64_t k = run.FirstEndingAfter(x);
    const std::uint64_t cut = run.Descending() ? k + 1 : k;
    const TRun rest = run.From(cut);
    run.KeepBefore(cut);
    index_.SetKey(at, KeyOf(run));
    // The insert comes last: it moves the runs in the index.
    index_.Insert(KeyOf(rest), rest);
  }

  TLineSource* source_;
  TByteLog log_;  // the data bytes, without a source
  TIndex index_;
  TLineText reread_{};  // a record's line read again, and what follows
  TRecordReader rereader_;
  TLineText ownLine_{};  // CompareAll's record's own line, read again
  TRecordReader ownReader_;
  // The run placed or lengthened last (none before the first), its span, and
  // the free addresses around it: up to the next run's lowest address and
  // down to the previous run's highest.
  TPlace lastPlace_;
  // TakesNext's: what the next record must be, and the records taken.
  bool hot_ = false;
  std::uint64_t hotTaken_ = 0;
  std::int64_t hotStart_ = 0;
  std::int64_t hotStep_ = 0;
  std::uint64_t hotOffset_ = 0;  // the load offset, never past a segment
  std::uint64_t hotLine_ = 0;
  std::uint64_t hotLineStep_ = 0;
  std::uint64_t hotLocator_ = 0;
  std::uint64_t hotLocStep_ = 0;
  unsigned hotLength_ = 0;
  std::int64_t lastLow_ = 0;
  std::int64_t lastHigh_ = 0;
  std::int64_t limitLow_ = 0;
  std::int64_t limitHigh_ = 0;
  // A deferred check's: its runs (see above), the recent ones (the latest
  // first) and the one TakesNext lengthens; once Verify has run, their keys
  // in address order.
  bool deferring_ = false;
  bool sorted_ = false;
  bool inOrder_ = true;        // every record so far past all before it
  std::int64_t frontier_ = 0;  // the end of the highest record so far
  TAppendLog<TRun> runs_;
  std::array<std::uint64_t, kRecentRuns> recent_{};
  std::size_t recentCount_ = 0;
  std::uint64_t hotRun_ = 0;
  std::vector<TRunKey> order_;
};

TRecordChecker::TRecordChecker(TDiagnosticSink sink, TLineSource* source, TComparisons comparisons)
    : sink_(std::move(sink)), data_(std::make_unique<TDataMap>(source, comparisons)) {}

TRecordChecker::~TRecordChecker() = default;

// The most diagnostics that a deferred check holds back; at this many it
// compares what it has deferred and goes on comparing each record at once.
constexpr std::size_t kMostHeldDiagnostics = 16 * 1024;

TDiagnostic TRecordChecker::Counted(TFinding finding, std::size_t line, std::size_t column,
                                    std::string message) {
  const TSeverity severity = LevelOf(finding);
  ++(severity == TSeverity::Error ? totals_.errors : totals_.warnings);
  return TDiagnostic{line, column, std::move(message), severity};
}

void TRecordChecker::Report(TFinding finding, std::size_t line, std::size_t column,
                            std::string message) {
  Emit(Counted(finding, line, column, std::move(message)));
}

void TRecordChecker::Emit(TDiagnostic diagnostic) {
  if (!sink_) return;
  if (!data_->ComparisonsPending()) {
    sink_(diagnostic);
    return;
  }
  // A comparison still owed may report on an earlier line.
  held_.push_back(std::move(diagnostic));
  if (held_.size() >= kMostHeldDiagnostics) CompareDeferred(false);
}

void TRecordChecker::CompareDeferred(bool atTheEnd) {
  std::vector<TDiagnostic> found;  // in line order
  const auto add = [this, &found](std::size_t line, const TOverlap& overlap) {
    found.push_back(DataFinding(line, overlap));
  };
  if (atTheEnd) {
    data_->CompareWhereRecordsMeet(add);
  } else {
    data_->CompareAll(add);
  }
  const std::vector<TDiagnostic> held = std::exchange(held_, {});
  if (!sink_) return;
  // Within a line, in column order: a data record's bytes come before its checksum.
  auto next = found.begin();
  for (const TDiagnostic& diagnostic : held) {
    for (; next != found.end() &&
           (next->line < diagnostic.line ||
            (next->line == diagnostic.line && next->column < diagnostic.column));
         ++next) {
      sink_(*next);
    }
    sink_(diagnostic);
  }
  for (; next != found.end(); ++next)
    sink_(*next);
}

void TRecordChecker::EndDeferral() {
  if (!data_->Deferring() || data_->Sorted()) return;
  if (!data_->Verify()) {
    CompareDeferred(true);
    return;
  }
  SendHeld();
}

void TRecordChecker::SendHeld() {
  for (const TDiagnostic& diagnostic : std::exchange(held_, {}))
    sink_(diagnostic);
}

void TRecordChecker::CheckRecord(const THexRecord& record) {
  try {
    Check(record);
  } catch (...) {
    ReleaseHeld();
    throw;
  }
}

void TRecordChecker::ReleaseHeld() noexcept {
  // What was found before the failure, as a check at once would have shown it.
  try {
    SendHeld();
  } catch (...) {  // the failure that ends the check is the one to raise
  }
}

void TRecordChecker::Check(const THexRecord& record) {
  // The commonest record, data that follow on in address order, in a few
  // compares: nothing to report, nothing but its run to lengthen.
  if (record.shape == TRecordShape::Sound && record.type == rtData && endOfFileLine_ == 0 &&
      record.ChecksumRight() && data_->TakesNext(record)) {
    ++totals_.records;
    return;
  }
  if (record.shape == TRecordShape::Blank) return;
  const bool isRecord = record.IsRecord();
  if (endOfFileLine_ != 0) {
    Report(TFinding::fdAfterEnd, record.line, 1,
           std::string(isRecord ? "record" : "text") + " after the end-of-file record on line " +
               std::to_string(endOfFileLine_));
  }
  if (!isRecord) {
    if (endOfFileLine_ != 0) return;
    // Comments that tools write above the records: one warning for them all.
    if (record.text[0] == '#' || record.text[0] == ';') {
      if (commentLines_++ == 0) firstCommentLine_ = record.line;
      return;
    }
    Report(TFinding::fdNoStart, record.line, 1, "record does not start with ':'");
    return;
  }
  ++totals_.records;
  // Shape: every later field depends on it, so a line stops at its first fault.
  if (record.shape == TRecordShape::Sound) {
    CheckFields(record);
  } else {
    CheckShape(record);
  }
}

void TRecordChecker::CheckShape(const THexRecord& record) {
  const std::size_t length = record.length;
  switch (record.shape) {
    case TRecordShape::NonDigit:
      Report(TFinding::fdNonDigit, record.line, record.faultColumn,
             "character " + ShowCharacter(record.nonDigit) + " is not a hex digit");
      break;
    case TRecordShape::TooShort:
      Report(TFinding::fdTooShort, record.line, record.faultColumn,
             "record is too short: " + Plural(length, "character", "characters") +
                 ", the shortest has " + std::to_string(kShortestRecord));
      break;
    case TRecordShape::OddDigits:
      Report(TFinding::fdOddDigits, record.line, record.faultColumn,
             "odd number of hex digits (" + std::to_string(length - 1) + ")");
      break;
    case TRecordShape::CountMismatch:
      Report(TFinding::fdCountMismatch, record.line, record.faultColumn,
             "count says " + Plural(record.count, "data byte", "data bytes") + ", the line holds " +
                 std::to_string(record.HeldDataBytes()));
      break;
    case TRecordShape::TooLongToCheck:
      Report(TFinding::fdTooLongToCheck, record.line, record.faultColumn,
             "line is too long to check: " + std::to_string(length) + " characters, " +
                 std::to_string(record.text.size()) + " retained");
      break;
    default:
      break;
  }
}

void TRecordChecker::CheckFields(const THexRecord& record) {
  // Fields, each reported on its own, in column order.
  const bool afterEnd = endOfFileLine_ != 0;
  const unsigned type = record.type;
  const unsigned count = record.count;
  if (type >= kTypes.size()) {
    // After the end-of-file record a type of a tool's own is no error: nothing
    // there is read, and the line has its warning already.
    if (!afterEnd) {
      Report(TFinding::fdUnknownType, record.line, record.columns.type,
             "unknown record type " + Hex(type, 2));
    }
  } else if (type != rtData) {
    const TTypeInfo& info = kTypes[type];
    const bool lengthRight = count == info.dataBytes;
    if (!lengthRight) {
      Report(TFinding::fdWrongLength, record.line, record.columns.count,
             std::string(info.name) + " has " + Plural(count, "data byte", "data bytes") +
                 ", expected " + std::to_string(info.dataBytes));
    }
    if (info.zeroOffset && record.loadOffset != 0) {
      Report(TFinding::fdNonZeroOffset, record.line, record.columns.address,
             std::string(info.name) + " has load offset " + Hex(record.loadOffset, 4) +
                 ", expected 0x0000");
    }
    if (!afterEnd) {
      if (type == rtEndOfFile) {
        endOfFileLine_ = record.line;
      } else if (lengthRight && (type == rtStartSegment || type == rtStartLinear)) {
        CheckStartAddress(record);
      } else if (lengthRight) {
        data_->Settle();  // a new base: load offsets stand for other addresses
        addresses_.TakeRecord(record);
      }
    }
  } else if (!afterEnd) {
    CheckData(record);
  }

  if (!record.ChecksumRight()) {
    Report(
        TFinding::fdChecksum, record.line, record.columns.checksum,
        "checksum is " + Hex(record.checksum, 2) + ", expected " + Hex(record.expectedChecksum, 2));
  }
}

void TRecordChecker::CheckStartAddress(const THexRecord& record) {
  const std::uint8_t* const data = record.data.data();
  const unsigned type = record.type;
  const std::size_t lineNumber = record.line;
  const auto value =
      static_cast<std::uint32_t>(data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3]);
  if (startLine_ == 0) {
    startLine_ = lineNumber;
    startType_ = type;
    startValue_ = value;
    return;
  }
  const std::string first = std::to_string(startLine_);
  if (type == startType_ && value == startValue_) {
    Report(TFinding::fdStartRepeats, lineNumber, record.columns.data,
           "start address repeats line " + first);
    return;
  }
  // An 03 gives CS and IP, an 05 a 32-bit address.
  const auto shown = [](unsigned kind, std::uint32_t v) {
    return kind == rtStartSegment ? Hex(v >> 16, 4) + ':' + Hex(v & 0xFFFF, 4) : Hex(v, 8);
  };
  Report(TFinding::fdStartDiffers, lineNumber, record.columns.data,
         "start address differs from line " + first + " (" + shown(type, value) + " here, " +
             shown(startType_, startValue_) + " there)");
}

void TRecordChecker::CheckData(const THexRecord& record) {
  const auto count = static_cast<unsigned>(record.data.size());
  const TAddressRanges ranges = addresses_.Ranges(record.loadOffset, count);
  const TDataMap::TRecord data{record.data.data(),
                               count,
                               record.line,
                               record.offset,
                               static_cast<std::uint16_t>(record.loadOffset),
                               !record.ChecksumRight()};
  if (data_->Deferring()) {
    if (data_->Defer(ranges, data)) return;
    CompareDeferred(false);  // a record that wraps: compared at once, from here on
  }
  const TOverlap overlap = data_->Take(ranges, data);
  if (overlap.found == TOverlap::TFound::Nothing) return;
  Emit(DataFinding(record.line, overlap));
}

TDiagnostic TRecordChecker::DataFinding(std::size_t line, const TOverlap& overlap) {
  // Every field of a data record stands where the record's shape puts it.
  const std::size_t column = kDataPos + 1 + 2 * std::size_t{overlap.index};
  const std::string where = "data at " + Address(overlap.address);
  const std::string first = std::to_string(overlap.line);
  switch (overlap.found) {
    case TOverlap::TFound::Differs:
      return Counted(TFinding::fdDataDiffers, line, column,
                     where + " differs from line " + first + " (" + Hex(overlap.value, 2) +
                         " here, " + Hex(overlap.held, 2) + " there)");
    case TOverlap::TFound::Changed:
      return Counted(
          TFinding::fdDataChanged, line, column,
          where + " cannot be compared: line " + first + " has changed since it was read");
    default:
      return Counted(TFinding::fdDataRepeats, line, column, where + " repeats line " + first);
  }
}

void TRecordChecker::Finish(std::size_t lastLineNumber, std::size_t unreadLines) {
  try {
    EndDeferral();
  } catch (...) {
    ReleaseHeld();
    throw;
  }
  if (commentLines_ != 0) {
    Report(TFinding::fdComments, firstCommentLine_, 1,
           commentLines_ == 1 ? std::string("line starts with '#' or ';': read as a comment")
                              : Plural(commentLines_, "line", "lines") +
                                    " before the end-of-file record start with '#' or ';', "
                                    "from this one on: read as comments");
  }
  // A file without a record lacks its end-of-file record too: one error says it.
  if (totals_.records == 0) {
    Report(TFinding::fdNoRecord, lastLineNumber + 1, 1, "input holds no record");
    return;
  }
  if (endOfFileLine_ != 0) return;
  if (unreadLines == 0) {
    Report(TFinding::fdMissingEnd, lastLineNumber + 1, 1, "missing end-of-file record");
  } else {
    Report(TFinding::fdByte26, lastLineNumber + 1, 1,
           "input ends at a byte 26 before the end-of-file record, " +
               Plural(unreadLines, "line", "lines") + " unread");
  }
}

std::vector<THeldRange> TRecordChecker::HeldRanges() const {
  std::vector<THeldRange> ranges;
  ForEachHeldRange([&ranges](const THeldRange& range) { ranges.push_back(range); });
  return ranges;
}

void TRecordChecker::ForEachHeldRange(const std::function<void(const THeldRange&)>& each) const {
  data_->Settle();
  data_->ForEachHeldRange(each);
}

std::uint64_t TRecordChecker::HeldEnd() const noexcept {
  data_->Settle();
  return data_->HeldEnd();
}

std::size_t TRecordChecker::RunCount() const noexcept {
  return data_->RunCount();
}

std::uint64_t TRecordChecker::KeptBytes() const noexcept {
  return data_->KeptBytes();
}

std::string FormatDiagnostic(std::string_view fileName, const TDiagnostic& diagnostic) {
  std::string text(fileName);
  // Line 0 is the input as a whole.
  if (diagnostic.line != 0) {
    text += ':';
    text += std::to_string(diagnostic.line);
    text += ':';
    text += std::to_string(diagnostic.column);
  }
  text += diagnostic.severity == TSeverity::Error ? ": error: " : ": warning: ";
  text += diagnostic.message;
  return text;
}

std::string CheckSummary(std::string_view fileName, const TCheckTotals& totals) {
  std::string text(fileName);
  text += ": ";
  if (totals.errors == 0) {
    text += "well-formed, ";
    text += Plural(totals.records, "record", "records");
  } else {
    text += Plural(totals.errors, "error", "errors");
  }
  if (totals.warnings != 0) {
    text += ", ";
    text += Plural(totals.warnings, "warning", "warnings");
  }
  return text;
}

int AddressRangeDigits(std::uint64_t highestEnd) noexcept {
  return highestEnd > 0x10000 ? 8 : 4;
}

std::string AddressRangeLine(const THeldRange& range, bool first, int digits) {
  char line[40];
  std::snprintf(line, sizeof line, "%s%0*llX - %0*llX\n", first ? "Data:   " : "        ", digits,
                static_cast<unsigned long long>(range.start), digits,
                static_cast<unsigned long long>(range.end - 1));
  return line;
}

}  // namespace vantrel
