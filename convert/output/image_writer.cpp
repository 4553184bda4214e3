// SPDX-License-Identifier: MIT
#include "convert/output/image_writer.h"

namespace vantrel {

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
  if (fill <= maxFill) return;
  throw EImageRefused("gaps need " + SizeText(fill) + " of fill, more than the " +
                      SizeText(maxFill) + " that --max-fill allows");
}

}  // namespace vantrel
