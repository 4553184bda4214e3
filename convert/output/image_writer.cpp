// SPDX-License-Identifier: MIT
#include "convert/output/image_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "convert/io/text_file.h"

namespace vantrel {

TByteLines::TByteLines(OutputTextFile& output, std::string_view opening, char separator,
                       std::string_view before, std::string_view after, unsigned perLine)
    : output_(output),
      opening_(opening),
      perLine_(std::max(1u, perLine)),
      stride_(1 + before.size() + 2 + after.size()) {
  assert(stride_ <= kMaxText);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (unsigned value = 0; value < 256; ++value) {
    char* slot = texts_ + value * kMaxText;
    // Characters past the text are set too, since Add copies whole slots.
    std::memset(slot, ' ', kMaxText);
    *slot++ = separator;
    slot = std::copy(before.begin(), before.end(), slot);
    *slot++ = kDigits[value >> 4];
    *slot++ = kDigits[value & 15];
    std::copy(after.begin(), after.end(), slot);
  }
  // For the opening "DB", 16 bytes a line and a stride of 5, this is 2 + 80 + 8 = 90 characters.
  room_ = opening_.size() + perLine_ * stride_ + kMaxText;
  own_ = std::make_unique_for_overwrite<char[]>(room_);
}

void TByteLines::Open() {
  // Null means that the output's block has no room for the line; End tells the two cases apart by
  // comparing `line_` with `own_`.
  line_ = output_.LineRoom(room_);
  if (!line_) line_ = own_.get();
  end_ = std::copy(opening_.begin(), opening_.end(), line_);
}

void TByteLines::Add(std::span<const std::uint8_t> bytes) {
  // In locals: a store through the line's char* may alias every member.
  const char* const texts = texts_;
  const std::size_t stride = stride_;
  while (!bytes.empty()) {
    if (inLine_ == 0) Open();
    // At least 1, because a full line is ended at once and `inLine_` is therefore below `perLine_`
    // here; this is what makes the loop advance.
    const std::size_t n = std::min<std::size_t>(bytes.size(), perLine_ - inLine_);
    char* p = end_;
    for (const std::uint8_t byte : bytes.first(n)) {
      // Copies 8 characters but advances by the stride. What the last copy leaves past `end_` is
      // not counted in the line's length.
      std::memcpy(p, texts + byte * kMaxText, kMaxText);
      p += stride;
    }
    end_ = p;
    inLine_ += static_cast<unsigned>(n);
    bytes = bytes.subspan(n);
    if (inLine_ == perLine_) End();
  }
}

void TByteLines::AddRepeated(std::uint8_t byte, std::uint64_t count) {
  std::array<std::uint8_t, 256> same;
  same.fill(byte);
  while (count != 0) {
    // The minimum is taken in 64 bits before the cast, so a large count is not cut short. A count
    // of 600 goes out as 256, 256 and 88.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, same.size()));
    Add({same.data(), n});
    count -= n;
  }
}

void TByteLines::End() {
  // Makes End harmless when no line is open, as after Add has just completed one.
  if (inLine_ == 0) return;
  inLine_ = 0;
  line_[opening_.size()] = ' ';  // the first byte's separator
  const auto length = static_cast<std::size_t>(end_ - line_);
  // A line in `own_` still has to be written to the output; one built in the block only needs its
  // length given.
  if (line_ == own_.get()) {
    output_.WriteLine({line_, length});
  } else {
    output_.EndLineInRoom(length);
  }
}

// Uses the largest unit that divides the size exactly, so nothing is rounded: 0x6800 is "26 KiB",
// 1536 is "1536 bytes". Zero is kept out of the units, since each would divide it.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * kKiB;
  constexpr std::uint64_t kGiB = kMiB * kKiB;
  if (bytes != 0 && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

void RefuseEmptyImage(const TImageExtent& extent) {
  if (extent.Empty()) throw EImageRefused("input has no data bytes to place");
}

void RefuseFill(std::uint64_t fill, std::uint64_t maxFill) {
  // Fill equal to the limit is allowed, so a limit of 0 still accepts an image without gaps.
  if (fill <= maxFill) return;
  throw EImageRefused("gaps need " + SizeText(fill) + " of fill, more than the " +
                      SizeText(maxFill) + " that --max-fill allows");
}

}  // namespace vantrel
