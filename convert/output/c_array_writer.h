// SPDX-License-Identifier: MIT
// The C array writer: the image's span as C99 source that
// `gcc -std=c99 -Wall -Werror` compiles:
//   const unsigned char NAME[4096] = {
//       0x3E, 0x01, ...,
//   };
//   const unsigned long NAME_address = 0x00001000UL;
//   const unsigned long NAME_size = 4096UL;
// NAME is `settings.arrayName`, a C identifier (the caller checks it). Gaps
// within the span hold the fill byte, and a warning (line 0) tells how many
// bytes were filled. Lines hold `bytesPerLine` bytes. Refused at Start
// (EImageRefused, nothing written): an image without a byte, gaps that need
// more fill than `maxFill`, and a span of 4 GiB, whose size no unsigned long
// of 32 bits holds.
#ifndef VANTREL_CONVERT_OUTPUT_C_ARRAY_WRITER_H_
#define VANTREL_CONVERT_OUTPUT_C_ARRAY_WRITER_H_

#include <memory>

#include "convert/output/statement_writer.h"

namespace vantrel {

std::unique_ptr<TStatementWriter> MakeCArrayWriter(const TWriterSettings& settings,
                                                   OutputTextFile& output);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_C_ARRAY_WRITER_H_
