// SPDX-License-Identifier: MIT
// The window's data format choice: item i of the data format group stands for
// the core's byte format kByteFormats[i] (convert/output/byte_format.h) and is
// labelled with its name.
#ifndef VANTREL_APP_TOOLKIT_FREE_FORMAT_CHOICE_H_
#define VANTREL_APP_TOOLKIT_FREE_FORMAT_CHOICE_H_

#include "convert/output/byte_format.h"

namespace vantrel {

// The format of the checked item `itemIndex`; an index outside the table (-1
// for no selection) gives the first format, dfPrefixHex.
TDataFormat DataFormatFromIndex(int itemIndex) noexcept;

}  // namespace vantrel

#endif  // VANTREL_APP_TOOLKIT_FREE_FORMAT_CHOICE_H_
