// SPDX-License-Identifier: MIT
#include "convert/hex/address_tracker.h"

#include "convert/hex/record_layout.h"

namespace vantrel {

// Keeps the base that address records set and turns a data record's offset into absolute half-open
// ranges. Records must be taken in file order, since Ranges answers from the last base and mode
// stored.
void TAddressTracker::TakeRecord(const THexRecord& record) noexcept {
  if (record.shape != TRecordShape::Sound || record.data.size() != 2) return;
  const std::uint64_t value = std::uint64_t{record.data[0]} << 8 | record.data[1];
  if (record.type == rtExtendedSegment) {
    base_ = value * 16;
    segmented_ = true;
  } else if (record.type == rtExtendedLinear) {
    base_ = value << 16;
    segmented_ = false;
  }
}

TAddressRanges TAddressTracker::Ranges(std::uint32_t offset, unsigned count) const noexcept {
  TAddressRanges result;
  if (count == 0) return result;
  // The bytes' places within the space that they wrap in (the segment, or the
  // whole 4 GiB), and where that space starts.
  const std::uint64_t space = segmented_ ? kSegmentSize : kAddressSpace;
  const std::uint64_t origin = segmented_ ? base_ : 0;
  const std::uint64_t start = segmented_ ? offset : base_ + offset;
  const std::uint64_t end = start + count;
  if (end <= space) {
    result.ranges[result.count++] = {origin + start, origin + end, 0};
  } else {
    result.ranges[result.count++] = {origin + start, origin + space, 0};
    // Segment 0x1000 gives base 0x10000; four bytes at offset 0xFFFE then end at 0x10002, past the
    // space of 0x10000: two go to [0x1FFFE, 0x20000), and the rest to [0x10000, 0x10002) with
    // firstByte 2.
    result.ranges[result.count++] = {origin, origin + (end - space),
                                     static_cast<unsigned>(space - start)};
  }
  return result;
}

}  // namespace vantrel
