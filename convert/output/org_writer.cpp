// SPDX-License-Identifier: MIT
#include "convert/output/org_writer.h"

#include <cstdio>
#include <optional>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/record_line.h"

namespace vantrel {
namespace {

// Writes each run as it is placed, in the order of the calls, without gathering or sorting; an
// origin line goes out whenever a run does not start where the last one ended.
class TOrgWriter final : public TStatementWriter {
 public:
  TOrgWriter(const TWriterSettings& settings, OutputTextFile& output)
      : prefix_(DirectivePrefix(settings.directiveText)),
        orgPrefix_(DirectivePrefix(settings.orgDirective)),
        format_(settings.format),
        room_(prefix_),
        output_(output) {}

  void Place(std::uint32_t address, std::span<const std::uint8_t> bytes,
             std::string_view digits) override {
    // An empty run writes no origin and leaves `next_` alone.
    if (digits.empty()) return;
    // The origin must be written before LineRoom is asked for the data line's room, so that it
    // comes first in the output.
    if (!next_ || *next_ != address) WriteOrg(address);
    // In 64 bits, a run ending at 0xFFFFFFFF gives 0x100000000, which equals no 32-bit address, so
    // a later run at 0 gets its own origin.
    next_ = std::uint64_t{address} + bytes.size();
    // The usual run: its one line built straight in the output's buffer.
    if (char* const room = output_.LineRoom(kInPlaceRoom)) {
      const std::size_t size = DigitLineInPlace(digits, prefix_, format_, room);
      if (size != kNotInPlace) {
        output_.EndLineInRoom(size);
        return;
      }
    }
    // Reached when the output has no room or the run cannot be built in place; here it may take
    // several lines.
    const TByteTexts texts = DigitByteTexts(digits, prefix_, format_, room_);
    for (const std::string_view statement : ShareOutLines(texts, 0, texts.count, room_))
      output_.WriteLine(statement);
  }

 private:
  void WriteOrg(std::uint32_t address) {
    char digits[9];
    // Address 0x1F gives "001F", which dfSuffixHex turns into "0001Fh"; from 0x10000 on, eight
    // digits are written.
    std::snprintf(digits, sizeof digits, "%0*X", address < 0x10000 ? 4 : 8, address);
    output_.WriteLine(orgPrefix_ + ByteText(format_, digits));
  }

  // `room_` is built from this member, so it must stay declared before it.
  std::string prefix_;
  std::string orgPrefix_;
  TDataFormat format_;
  TStatementLines room_;
  OutputTextFile& output_;
  std::optional<std::uint64_t> next_;  // the address after the last byte written
};

}  // namespace

std::unique_ptr<TStatementWriter> MakeOrgWriter(const TWriterSettings& settings,
                                                OutputTextFile& output) {
  return std::make_unique<TOrgWriter>(settings, output);
}

}  // namespace vantrel
