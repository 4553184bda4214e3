// SPDX-License-Identifier: MIT
// The record-text writer: each record's data statements as
// TranslateRecordLine makes them from the record's own text (record_line.h),
// malformed records too, each line followed by CR LF. The window's output.
#ifndef VANTREL_CONVERT_OUTPUT_RECORD_TEXT_WRITER_H_
#define VANTREL_CONVERT_OUTPUT_RECORD_TEXT_WRITER_H_

#include <memory>

#include "convert/output/statement_writer.h"

namespace vantrel {

std::unique_ptr<TStatementWriter> MakeRecordTextWriter(const TWriterSettings& settings,
                                                       OutputTextFile& output);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_RECORD_TEXT_WRITER_H_
