// SPDX-License-Identifier: MIT
// Load addresses of the data records of an Intel HEX file.
//
// The base is 0, linear, until an address record sets it. SetSegmentBase
// (record 02) makes it the segment times 16, and a data record's offsets then
// wrap within the 64 KiB segment. SetLinearBase (record 04) makes it the value
// times 65536, and addresses run on across 64 KiB to wrap at 4 GiB. The last
// address record of either kind wins.
//
// Ranges(offset, count) gives the addresses of a data record's bytes as one
// range, or two where they wrap; each range knows the index of its first byte
// within the record. Nothing fails and nothing is allocated.
#ifndef VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_
#define VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_

#include <array>
#include <cstddef>
#include <cstdint>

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

  void SetSegmentBase(std::uint16_t segment) noexcept;
  void SetLinearBase(std::uint16_t upper) noexcept;
  // The base that a record of `type` with the 16-bit `value` sets: 02 and 04
  // set theirs, every other type none.
  void TakeRecord(unsigned type, std::uint16_t value) noexcept;

  // The address of the byte at `offset` of a data record: base + offset.
  std::uint64_t Address(std::uint16_t offset) const noexcept { return base_ + offset; }

  TAddressRanges Ranges(std::uint16_t offset, unsigned count) const noexcept;

 private:
  std::uint64_t base_ = 0;
  bool segmented_ = false;  // offsets wrap within 64 KiB of base_
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_HEX_ADDRESS_TRACKER_H_
