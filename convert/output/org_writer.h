// SPDX-License-Identifier: MIT
// The addressed statement writer: placed bytes as data statements, with an
// ORG line (" ORG 0x0100": the org directive's prefix and the address in the
// run's byte format, 4 digits below 0x10000 and 8 from there, capitals)
// before the first byte and wherever a byte does not follow the one placed
// before it. Each run of placed bytes gives its statements as a record of
// those bytes does (record_line.h), shared out over lines where too wide.
#ifndef VANTREL_CONVERT_OUTPUT_ORG_WRITER_H_
#define VANTREL_CONVERT_OUTPUT_ORG_WRITER_H_

#include <memory>

#include "convert/output/statement_writer.h"

namespace vantrel {

std::unique_ptr<TStatementWriter> MakeOrgWriter(const TWriterSettings& settings,
                                                OutputTextFile& output);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_ORG_WRITER_H_
