// SPDX-License-Identifier: MIT
#include "convert/output/record_text_writer.h"

#include <array>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/record_line.h"

namespace vantrel {
namespace {

class TRecordTextWriter final : public TStatementWriter {
 public:
  TRecordTextWriter(const TWriterSettings& settings, OutputTextFile& output)
      : prefix_(DirectivePrefix(settings.directiveText)),
        format_(settings.format),
        room_(prefix_),
        lines_(prefix_, format_),
        output_(output) {}

  void TakeRecord(const THexRecord& record) override {
    // The usual record: its one line built straight in the output's buffer.
    if (char* const room = output_.LineRoom(kInPlaceRoom)) {
      const std::size_t size = TranslateRecordLineInPlace(record.text, prefix_, format_, room);
      if (size != kNotInPlace) {
        if (size > 0) output_.EndLineInRoom(size);
        return;
      }
    }
    WriteOtherLines(record);
  }

  bool TakeValidRecord(const THexRecord& record) override {
    // The usual record tested and built in one pass, in the buffer.
    if (char* const room = output_.LineRoom(kInPlaceRoom)) {
      const std::size_t size = TranslateValidRecordLineInPlace(record.text, prefix_, format_, room);
      if (size == kInvalidStatements) return false;
      if (size != kNotInPlace) {
        if (size > 0) output_.EndLineInRoom(size);
        return true;
      }
    } else if (!StatementsAreValid(record.text)) {
      return false;
    }
    WriteOtherLines(record);
    return true;
  }

 private:
  // The lines of a record that TranslateRecordLineInPlace leaves.
  void WriteOtherLines(const THexRecord& record) {
    if (output_.LineRoom(kInPlaceRoom) != nullptr) {
      // A record of several lines, each built in the buffer where it has
      // room, else beside it and written.
      if (const std::size_t count = lines_.Take(record.text); count > 0) {
        for (std::size_t k = 0; k < count; ++k) {
          char* const at = output_.LineRoom(kInPlaceRoom);
          const std::size_t length = lines_.Write(k, at != nullptr ? at : aside_.data());
          if (at != nullptr) {
            output_.EndLineInRoom(length);
          } else {
            output_.WriteLine({aside_.data(), length});
          }
        }
        return;
      }
    }
    for (const std::string_view statement :
         TranslateRecordLine(record.text, prefix_, format_, room_)) {
      output_.WriteLine(statement);
    }
  }

  std::string prefix_;
  TDataFormat format_;
  TStatementLines room_;
  TRecordLinesInPlace lines_;  // over prefix_
  std::array<char, kInPlaceRoom> aside_{};
  OutputTextFile& output_;
};

}  // namespace

std::unique_ptr<TStatementWriter> MakeRecordTextWriter(const TWriterSettings& settings,
                                                       OutputTextFile& output) {
  return std::make_unique<TRecordTextWriter>(settings, output);
}

}  // namespace vantrel
