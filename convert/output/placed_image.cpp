// SPDX-License-Identifier: MIT
#include "convert/output/placed_image.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vantrel {

// Merges a run's range into an ordered map of separate stretches, then copies the bytes page by
// page. The copy leaves its page cached and the merge leaves the last stretch's end cached;
// Place's inline path relies on both, so they must stay in step with the maps.
void TPlacedImage::PlaceAnywhere(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::uint64_t at = address;
  const std::uint64_t end = at + bytes.size();
  Hold(at, end);
  while (at < end) {
    const auto index = static_cast<std::uint32_t>(at >> kPageBits);
    const std::uint64_t pageEnd = (std::uint64_t{index} + 1) << kPageBits;
    // 0x20 bytes at 0x1FFF0 go as 0x10 to the end of page 1 and 0x10 to the start of page 2.
    const std::size_t n = static_cast<std::size_t>(std::min(end, pageEnd) - at);
    std::memcpy(PageAt(index) + (at & (kPageSize - 1)), bytes.data() + (at - address), n);
    at += n;
  }
}

// The page of that index, made when it is the first byte there.
std::uint8_t* TPlacedImage::PageAt(std::uint32_t index) {
  if (lastPage_ && lastIndex_ == index) return lastPage_;
  std::unique_ptr<std::uint8_t[]>& page = pages_[index];
  // Bytes not yet placed stay indeterminate; only the stretches tell which may be read.
  if (!page) page = std::make_unique_for_overwrite<std::uint8_t[]>(kPageSize);
  lastIndex_ = index;
  lastPage_ = page.get();
  return lastPage_;
}

// Adds [start, end) to the held stretches, merging every stretch it touches.
void TPlacedImage::Hold(std::uint64_t start, std::uint64_t end) {
  if (start == end) return;
  // The usual case: the bytes follow the last stretch.
  if (!stretches_.empty() && tailEnd_ == start) {
    tail_->second = tailEnd_ = end;
    held_ += end - start;
    return;
  }
  auto first = stretches_.upper_bound(start);
  // The stretch before may reach or just touch start, so it joins the merge too.
  if (first != stretches_.begin() && std::prev(first)->second >= start) --first;
  std::uint64_t mergedStart = start;
  std::uint64_t mergedEnd = end;
  std::uint64_t covered = 0;  // held already within [start, end)
  auto it = first;
  for (; it != stretches_.end() && it->first <= end; ++it) {
    const std::uint64_t from = std::max(it->first, start);
    const std::uint64_t to = std::min(it->second, end);
    // With [0, 10) held, adding [5, 15) covers 5, so held_ grows by 5, not 10.
    if (to > from) covered += to - from;
    mergedStart = std::min(mergedStart, it->first);
    mergedEnd = std::max(mergedEnd, it->second);
  }
  stretches_.erase(first, it);
  stretches_.emplace(mergedStart, mergedEnd);
  held_ += (end - start) - covered;
  // The erase may have removed the stretch tail_ pointed to, so it is found anew.
  tail_ = std::prev(stretches_.end());
  tailEnd_ = tail_->second;
}

TImageExtent TPlacedImage::Extent() const noexcept {
  if (stretches_.empty()) return {};
  return {static_cast<std::uint32_t>(stretches_.begin()->first),
          std::prev(stretches_.end())->second, held_};
}

}  // namespace vantrel
