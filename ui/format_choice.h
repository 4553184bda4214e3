// SPDX-License-Identifier: MIT
// The window's data format group and the byte formats of the core: radio item
// i of radioDataType (main.ui) stands for kByteFormats[i] and is labelled with
// its name. DataFormatFromIndex gives the format of a checked item; an index
// outside the table (-1 for no selection) gives the first format, dfPrefixHex.
#ifndef VANTREL_UI_FORMAT_CHOICE_H_
#define VANTREL_UI_FORMAT_CHOICE_H_

#include "convert/output/byte_format.h"

namespace vantrel {

TDataFormat DataFormatFromIndex(int itemIndex) noexcept;

}  // namespace vantrel

#endif  // VANTREL_UI_FORMAT_CHOICE_H_
