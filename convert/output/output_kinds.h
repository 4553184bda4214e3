// SPDX-License-Identifier: MIT
// The kinds of output a run can make: the one table of them, kOutputKinds, in
// the order of TAddressMode. Each row names the kind as the command line
// spells it, says what feeds its writer, and makes the writer; a new kind is
// one writer (statement_writer.h) and one row here.
//
// The feeds, as the conversion run hands them on (conversion.h):
//   EveryRecord: every line of the input as a record of its text alone,
//     malformed lines too.
//   DataRecords: the well-formed data records (type 00) before the
//     end-of-file record, decoded.
//   PlacedBytes: the bytes of those records at their load addresses
//     (address_tracker.h), a run of bytes for each record, or two where its
//     addresses wrap.
#ifndef VANTREL_CONVERT_OUTPUT_OUTPUT_KINDS_H_
#define VANTREL_CONVERT_OUTPUT_OUTPUT_KINDS_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "convert/output/assembler_presets.h"
#include "convert/output/c_array_writer.h"
#include "convert/output/org_writer.h"
#include "convert/output/record_text_writer.h"
#include "convert/output/statement_writer.h"

namespace vantrel {

// What an input's address and start records make of the output.
// The first three are the address modes of --addresses; the others make the
// source of an assembler preset (assembler_presets.h) or a C array
// (c_array_writer.h), from the image sorted by address (image_writer.h).
enum TAddressMode : unsigned char { amData, amSkip, amOrg, amAssembler, amCArray };

enum class TFeed : unsigned char { EveryRecord, DataRecords, PlacedBytes };

struct TOutputKind {
  TAddressMode mode;
  std::string_view name;  // as the command line spells it
  TFeed feed;
  // The writer writes the whole image at End: a run with an error skips End,
  // so that such an output gets nothing, a held one included.
  bool wholeImage;
  std::unique_ptr<TStatementWriter> (*make)(const TWriterSettings&, OutputTextFile&);
};

inline constexpr std::array kOutputKinds = {
    // Every line as TranslateRecordLine makes it; other lines leave nothing
    // behind. The window's conversion.
    TOutputKind{amData, "data", TFeed::EveryRecord, false, MakeRecordTextWriter},
    // Only data records before the end-of-file record, with the same lines.
    TOutputKind{amSkip, "skip", TFeed::DataRecords, false, MakeRecordTextWriter},
    // As skip, placed by ORG lines before the first statement and wherever a
    // byte does not follow the one before it (a record that does not follow
    // on, or one whose addresses wrap, whose statements then split there).
    TOutputKind{amOrg, "org", TFeed::PlacedBytes, false, MakeOrgWriter},
    // The image of the placed bytes, written at the end in address order, as
    // an assembler preset needs (assembler_presets.h) or as a C array
    // (c_array_writer.h).
    TOutputKind{amAssembler, "assembler", TFeed::PlacedBytes, true, MakeAssemblerWriter},
    TOutputKind{amCArray, "c-array", TFeed::PlacedBytes, true, MakeCArrayWriter},
};

// The kinds that --addresses names.
inline constexpr std::size_t kAddressModeCount = 3;

static_assert(
    [] {
      for (std::size_t i = 0; i < kOutputKinds.size(); ++i) {
        if (kOutputKinds[i].mode != i) return false;
      }
      return true;
    }(),
    "kOutputKinds must list the kinds in the order of TAddressMode");

constexpr const TOutputKind& OutputKind(TAddressMode mode) noexcept {
  return kOutputKinds[mode];
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_OUTPUT_KINDS_H_
