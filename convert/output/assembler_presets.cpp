// SPDX-License-Identifier: MIT
#include "convert/output/assembler_presets.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/image_writer.h"

namespace vantrel {
namespace {

// With `digits` 0 nothing is padded: HexDigits(0xFFFE, 0) is "FFFE", HexDigits(0x10, 4) is "0010".
// The buffer takes the 16 digits of the largest value and the terminator.
std::string HexDigits(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// `text` with every `mark` replaced by `value`.
std::string Substituted(std::string text, std::string_view mark, std::string_view value) {
  // The search goes on after the inserted value, so a mark inside that value is not replaced
  // again.
  for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value.size())
    text.replace(at, mark.size(), value);
  return text;
}

// Every preset's byte text, with the comma before it, fits a slot of the data lines.
constexpr bool NumbersFitTheLines() {
  for (const TAssemblerPreset& preset : kAssemblerPresets) {
    // The separator, the text before, two digits and the text after: 1 + 2 + 2 + 0 = 5 characters
    // for "0x".
    if (1 + preset.numberBefore.size() + 2 + preset.numberAfter.size() > TByteLines::kMaxText)
      return false;
  }
  return true;
}
// The TByteLines constructor checks this with an assert alone, so a row that is too wide is
// stopped here, when compiling.
static_assert(NumbersFitTheLines(), "a preset's byte text is wider than TByteLines takes");

class TAssemblerWriter final : public TImageWriter {
 public:
  // `settings.assembler` must not be null, and the row must outlive the writer, which keeps a
  // reference to it. With whole words the line length is made even (7 gives 6, 1 gives 2), so that
  // no word is split between lines.
  TAssemblerWriter(const TWriterSettings& settings, OutputTextFile& output)
      : preset_(*settings.assembler),
        fill_(settings.fill),
        maxFill_(settings.maxFill),
        output_(output),
        lines_(output, std::string(preset_.indent) + std::string(preset_.directive), ',',
               preset_.numberBefore, preset_.numberAfter,
               preset_.wholeWords ? std::max(2u, settings.bytesPerLine & ~1u)
                                  : settings.bytesPerLine) {}

 protected:
  void Start(const TImageExtent& extent) override {
    RefuseEmptyImage(extent);
    // `end` is one past the last byte, so an image that ends exactly at the limit passes: with
    // as31's 0xFFFF the last byte may be at 0xFFFE.
    if (extent.end > preset_.addressLimit) {
      throw EImageRefused("image reaches 0x" + HexDigits(extent.end - 1, 8) + ", above " +
                          std::string(preset_.name) + "'s limit of " +
                          SizeText(preset_.addressLimit) + " (addresses up to 0x" +
                          HexDigits(preset_.addressLimit - 1, 0) + ")");
    }
    if (preset_.spanLimit != 0 && extent.Span() > preset_.spanLimit) {
      throw EImageRefused("image spans " + SizeText(extent.Span()) + ", more than " +
                          std::string(preset_.name) + "'s limit of " + SizeText(preset_.spanLimit));
    }
    const bool binary = preset_.product == TProduct::Binary;
    // Only a binary product fills its gaps; a HEX product starts a new block after a gap, so
    // `maxFill` does not apply to it.
    if (binary) RefuseFill(extent.Gaps(), maxFill_);
    output_.WriteLine(
        std::string(preset_.commentOpen) + " image 0x" + HexDigits(extent.lowest, 8) + " to 0x" +
        HexDigits(extent.end - 1, 8) + ", " + std::to_string(extent.held) + " bytes" +
        (binary && extent.Gaps() != 0 ? " and " + std::to_string(extent.Gaps()) + " of fill"
                                      : std::string()) +
        std::string(preset_.commentClose));
    WriteLines(preset_.prologue);
    if (binary && !preset_.origin.empty()) WriteOrigin(extent.lowest);
  }

  void Run(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    // An empty `next_` differs from every address, so the first run comes in here too, and gets
    // its origin if the product is HEX.
    if (next_ != address) {
      if (preset_.product == TProduct::Binary) {
        // The origin went before the first run; a gap is filled.
        if (next_) {
          // The line begun may stand in the output's block, so it must end before the gap
          // directive is written. With `next_` 0x1003 and a run at 0x1010, the count is 13.
          lines_.End();
          output_.WriteLine(std::string(preset_.indent) +
                            Substituted(Substituted(std::string(preset_.gap), "%N",
                                                    std::to_string(address - *next_)),
                                        "%V", Number(fill_, 2)));
        }
      } else {
        // Before the first block this does nothing, as no line has been begun.
        EndBlock();
        // A run at 0x1003 gets the origin 0x1002 and one fill byte ahead of its data, which puts
        // its first byte back at 0x1003.
        const std::uint32_t start = preset_.wholeWords ? address & ~1u : address;
        WriteOrigin(start);
        if (start != address) lines_.Add({&fill_, 1});
      }
    }
    lines_.Add(bytes);
    // Counted in 64 bits: after a byte at 0xFFFFFFFF this is 0x100000000, where 32 bits would wrap
    // to 0.
    next_ = std::uint64_t{address} + bytes.size();
  }

  void Finish() override {
    EndBlock();
    WriteLines(preset_.epilogue);
  }

 private:
  std::string Number(std::uint64_t value, int digits) const {
    return std::string(preset_.numberBefore) + HexDigits(value, digits) +
           std::string(preset_.numberAfter);
  }

  void WriteLines(std::string_view lines) {
    while (!lines.empty()) {
      // Without a '\n' left, find gives npos and the minimum takes the rest of the text as the
      // last line.
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      output_.WriteLine(std::string(preset_.indent) + std::string(lines.substr(0, end)));
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  }

  void WriteOrigin(std::uint64_t address) {
    // With a unit of 2 bytes, address 0x1002 becomes 0x801, written with the digits 0801. The
    // width is chosen by the unit count, not by the byte address.
    const std::uint64_t unit = address / preset_.originUnit;
    output_.WriteLine(
        std::string(preset_.indent) +
        Substituted(std::string(preset_.origin), "%A", Number(unit, unit < 0x10000 ? 4 : 8)));
  }

  // Ends a block of data: whole words get a pad of the fill byte.
  void EndBlock() {
    // Lines hold an even number of bytes and blocks start at even addresses, so an odd count in
    // the open line means that the block ends in half a word.
    if (preset_.wholeWords && lines_.InLine() % 2 != 0) lines_.Add({&fill_, 1});
    lines_.End();
  }

  // `lines_` is built from `preset_` and `output_`, so it must stay declared after them.
  const TAssemblerPreset& preset_;
  std::uint8_t fill_;
  std::uint64_t maxFill_;
  OutputTextFile& output_;
  TByteLines lines_;
  std::optional<std::uint64_t> next_;  // the address after the last byte written
};

}  // namespace

// The match is exact, case included. The pointer is into the constant table, so it stays valid for
// the whole run of the program.
const TAssemblerPreset* AssemblerPreset(std::string_view name) noexcept {
  for (const TAssemblerPreset& preset : kAssemblerPresets) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

std::unique_ptr<TStatementWriter> MakeAssemblerWriter(const TWriterSettings& settings,
                                                      OutputTextFile& output) {
  return std::make_unique<TAssemblerWriter>(settings, output);
}

}  // namespace vantrel
