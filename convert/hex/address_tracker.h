// SPDX-License-Identifier: MIT
// Load addresses of the data records of an Intel HEX file.
//
// The base is 0, linear, until an address record sets it: an extended
// segment address record (02) makes it the segment times 16, and a data
// record's offsets then wrap within the 64 KiB segment; an extended linear
// address record (04) makes it the value times 65536, and addresses run on
// across 64 KiB to wrap at 4 GiB. The last address record of either kind
// wins. Nothing fails and nothing is allocated.
#ifndef VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_
#define VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/hex/hex_record.h"

namespace vantrel {

// [start, end) of addresses; firstByte is the index in the record of the
// byte at `start`.
struct TAddressRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  unsigned firstByte = 0;
};

struct TAddressRanges {
  std::array<TAddressRange, 2> ranges{};
  std::size_t count = 0;

  const TAddressRange* begin() const noexcept { return ranges.data(); }
  const TAddressRange* end() const noexcept { return ranges.data() + count; }
};

class TAddressTracker {
 public:
  static constexpr std::uint64_t kSegmentSize = 0x10000;       // 64 KiB
  static constexpr std::uint64_t kAddressSpace = 0x100000000;  // 4 GiB

  // Sets the base that a sound record gives: an 02 or 04 with its two data
  // bytes; any other record sets none.
  void TakeRecord(const THexRecord& record) noexcept;

  // The addresses of the `count` bytes of a data record at load offset
  // `offset`: one range, or two where they wrap, each with the index of its
  // first byte within the record.
  TAddressRanges Ranges(std::uint32_t offset, unsigned count) const noexcept;

 private:
  std::uint64_t base_ = 0;
  bool segmented_ = false;  // offsets wrap within 64 KiB of base_
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_
