// SPDX-License-Identifier: MIT
// The memory image of a run: data bytes placed at their addresses in any
// order, given back in address order.
//
// Place(address, bytes) stores bytes at address and up (32-bit addresses; a
// run may not pass 0xFFFFFFFF). A byte placed again takes the later value:
// the checker has already refused a run whose data differ at an address.
// Extent() tells the lowest address, the end (one past the highest) and how
// many addresses hold a byte; ForEachRun(each) calls each(address, bytes) for
// the held bytes in address order, a call for each stretch of held bytes
// within one page, so that runs that follow on have their bytes in several
// calls, address after address.
//
// Memory: 64 KiB pages, made only where a byte lies, and an ordered map of
// the stretches of held addresses, which merges stretches that touch: about
// the bytes' span (never more than the pages touched) plus a few dozen bytes
// a stretch. Place throws std::bad_alloc when memory runs out; nothing else.
#ifndef VANTREL_CONVERT_OUTPUT_PLACED_IMAGE_H_
#define VANTREL_CONVERT_OUTPUT_PLACED_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace vantrel {

struct TImageExtent {
  std::uint32_t lowest = 0;
  std::uint64_t end = 0;   // one past the highest address; 0 for an empty image
  std::uint64_t held = 0;  // addresses that hold a byte

  bool Empty() const noexcept { return held == 0; }
  std::uint64_t Span() const noexcept { return end - lowest; }
  std::uint64_t Gaps() const noexcept { return Span() - held; }
};

class TPlacedImage {
 public:
  void Place(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    // The usual record: it follows the last stretch within the page last placed into.
    const std::uint64_t at = address;
    if (at == tailEnd_ && lastPage_ && (at >> kPageBits) == lastIndex_ &&
        (at & (kPageSize - 1)) + bytes.size() <= kPageSize) {
      std::memcpy(lastPage_ + (at & (kPageSize - 1)), bytes.data(), bytes.size());
      tailEnd_ += bytes.size();
      tail_->second = tailEnd_;
      held_ += bytes.size();
      return;
    }
    PlaceAnywhere(address, bytes);
  }
  TImageExtent Extent() const noexcept;

  template <typename Each>
  void ForEachRun(Each&& each) const {
    for (const auto& [start, end] : stretches_) {
      for (std::uint64_t at = start; at < end;) {
        const std::uint64_t pageEnd = (at | (kPageSize - 1)) + 1;
        const std::uint64_t stop = end < pageEnd ? end : pageEnd;
        const std::uint8_t* page = pages_.at(static_cast<std::uint32_t>(at >> kPageBits)).get();
        each(static_cast<std::uint32_t>(at),
             std::span<const std::uint8_t>(page + (at & (kPageSize - 1)),
                                           static_cast<std::size_t>(stop - at)));
        at = stop;
      }
    }
  }

 private:
  static constexpr unsigned kPageBits = 16;
  static constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;

  void PlaceAnywhere(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void Hold(std::uint64_t start, std::uint64_t end);
  std::uint8_t* PageAt(std::uint32_t index);

  std::map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> pages_;
  // The page last placed into: records mostly follow on within one.
  std::uint32_t lastIndex_ = 0;
  std::uint8_t* lastPage_ = nullptr;
  std::map<std::uint64_t, std::uint64_t> stretches_;       // start -> end of held addresses
  std::map<std::uint64_t, std::uint64_t>::iterator tail_;  // the last stretch, if any,
  std::uint64_t tailEnd_ = 0;                              // ... and its end
  std::uint64_t held_ = 0;
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_PLACED_IMAGE_H_
