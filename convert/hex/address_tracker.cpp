// SPDX-License-Identifier: MIT
#include "convert/hex/address_tracker.h"

#include "convert/hex/record_layout.h"

namespace vantrel {

void TAddressTracker::SetSegmentBase(std::uint16_t segment) noexcept {
  base_ = std::uint64_t{segment} * 16;
  segmented_ = true;
}

void TAddressTracker::SetLinearBase(std::uint16_t upper) noexcept {
  base_ = std::uint64_t{upper} << 16;
  segmented_ = false;
}

void TAddressTracker::TakeRecord(unsigned type, std::uint16_t value) noexcept {
  if (type == rtExtendedSegment) SetSegmentBase(value);
  if (type == rtExtendedLinear) SetLinearBase(value);
}

TAddressRanges TAddressTracker::Ranges(std::uint16_t offset, unsigned count) const noexcept {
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
    result.ranges[result.count++] = {origin, origin + (end - space),
                                     static_cast<unsigned>(space - start)};
  }
  return result;
}

}  // namespace vantrel
