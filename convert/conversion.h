// The conversion run: an Intel HEX file in, a file of data statements out;
// and the check run beside it, which reads the same way and writes nothing.
//
// ConvertHexFile opens the input, creates (or empties) the output, and writes
// every statement line that TranslateRecordLine makes of an input line, each
// followed by CR LF; other lines leave nothing behind. Lines, buffers, line
// ends and error codes are those of text_file.h. It returns once every line is
// handled and both files are closed. The first failed file operation ends the
// run with EInOutError; both files are closed on every way out, and the output
// keeps the full 128-byte blocks written before the failure. Refused before the
// output is touched: a missing input (nothing is created), an output that is
// the input file itself, a read-only output, an output that another run is
// writing.
//
// CheckHexFile reads the input's lines as ConvertHexFile does and hands each
// to a TRecordChecker (record_check.h), whose diagnostics go to the sink as
// they are found; it returns the totals. When a byte 26 ends the input before
// an end-of-file record, it reads on to count the lines left unread. A failed
// read raises EInOutError; so does running out of memory while checking, as
// ecNotEnoughMemory for the input with ENOMEM.
//
// SuggestOutputName proposes the output path for an input path: the path less
// its last three characters, plus "TXT" (prog.hex gives prog.TXT). Paths are
// the file system's own bytes; nothing is converted.
#ifndef VANTREL_CONVERT_CONVERSION_H_
#define VANTREL_CONVERT_CONVERSION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "convert/byte_format.h"
#include "convert/record_check.h"
#include "convert/system_calls.h"

namespace vantrel {

// A file of a run: a path that the run opens, or a descriptor that the caller
// holds open (standard input or output) and that the run uses as it is.
struct TRunFile {
  std::string path;  // used when descriptor < 0
  int descriptor = -1;

  static TRunFile Named(std::string path) { return {std::move(path), -1}; }
  static TRunFile Held(int descriptor) { return {{}, descriptor}; }
};

// What shapes a run's output, and the system calls it makes.
struct TConversionOptions {
  std::string directiveText = "DB";
  TDataFormat format = dfPrefixHex;
  SystemCalls* calls = &RealSystemCalls();
};

void ConvertHexFile(const TRunFile& input, const TRunFile& output,
                    const TConversionOptions& options);

TCheckTotals CheckHexFile(const TRunFile& input, const TDiagnosticSink& sink,
                          SystemCalls& calls = RealSystemCalls());

std::string SuggestOutputName(std::string_view inputPath);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERSION_H_
