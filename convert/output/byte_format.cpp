// SPDX-License-Identifier: MIT
#include "convert/output/byte_format.h"

#include <strings.h>

namespace vantrel {

namespace {

// The table is indexed by TDataFormat.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kByteFormats.size(); ++i) {
    if (kByteFormats[i].format != i) return false;
  }
  return true;
}
// ByteFormat uses the enum value as an index without a check, so a row out of place would silently
// give another format's texts.
static_assert(InEnumOrder(), "kByteFormats must list the formats in the order of TDataFormat");

}  // namespace

std::optional<TDataFormat> ByteFormatNamed(std::string_view name) noexcept {
  for (const TByteFormat& format : kByteFormats) {
    // Sizes are compared first: this rejects prefixes and keeps strncasecmp within both views,
    // which need not end in a null character.
    if (name.size() == format.name.size() &&
        ::strncasecmp(name.data(), format.name.data(), name.size()) == 0) {
      return format.format;
    }
  }
  return std::nullopt;
}

// `digits` may have any length: "1000" with dfSuffixHex gives "01000h".
std::string ByteText(TDataFormat format, std::string_view digits) {
  const TByteFormat& f = ByteFormat(format);
  std::string text(f.before);
  text += digits;
  text += f.after;
  return text;
}

}  // namespace vantrel
