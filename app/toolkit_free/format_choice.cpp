// SPDX-License-Identifier: MIT
#include "app/toolkit_free/format_choice.h"

namespace vantrel {

// Picks a byte format by its position in kByteFormats, falling back on the first so that the
// result is a table entry.
TDataFormat DataFormatFromIndex(int itemIndex) noexcept {
  if (itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= kByteFormats.size()) {
    return kByteFormats.front().format;
  }
  return kByteFormats[static_cast<std::size_t>(itemIndex)].format;
}

}  // namespace vantrel
