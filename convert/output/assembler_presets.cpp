// SPDX-License-Identifier: MIT
#include "convert/output/assembler_presets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/image_writer.h"

namespace vantrel {
namespace {

std::string HexDigits(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// `text` with every `mark` replaced by `value`.
std::string Substituted(std::string text, std::string_view mark, std::string_view value) {
  for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value.size())
    text.replace(at, mark.size(), value);
  return text;
}

class TAssemblerWriter final : public TImageWriter {
 public:
  TAssemblerWriter(const TWriterSettings& settings, OutputTextFile& output)
      : preset_(*settings.assembler),
        fill_(settings.fill),
        maxFill_(settings.maxFill),
        perLine_(std::max(1u, settings.bytesPerLine)),
        output_(output) {
    if (preset_.wholeWords) perLine_ = std::max(2u, perLine_ & ~1u);
    // Every byte's text after a comma, ",0x3E", in slots of kSlot bytes, so
    // that a byte is one copy of a constant size; and a line's room, with a
    // slot to spare for that copy's overrun.
    width_ = Number(0, 2).size();
    texts_.assign(256 * kSlot, ' ');
    for (unsigned value = 0; value < 256; ++value)
      (',' + Number(value, 2)).copy(texts_.data() + value * kSlot, kSlot);
    opening_ = std::string(preset_.indent) + std::string(preset_.directive) + ' ';
    line_.resize(opening_.size() + perLine_ * (width_ + 1) + kSlot);
  }

 protected:
  void Start(const TImageExtent& extent) override {
    RefuseEmptyImage(extent);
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
    if (next_ != address) {
      if (preset_.product == TProduct::Binary) {
        // The origin went before the first run; a gap is filled.
        if (next_) {
          FlushLine();
          output_.WriteLine(std::string(preset_.indent) +
                            Substituted(Substituted(std::string(preset_.gap), "%N",
                                                    std::to_string(address - *next_)),
                                        "%V", ByteText(fill_)));
        }
      } else {
        EndBlock();
        const std::uint32_t start = preset_.wholeWords ? address & ~1u : address;
        WriteOrigin(start);
        if (start != address) Add(fill_);
      }
    }
    for (const std::uint8_t byte : bytes)
      Add(byte);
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
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      output_.WriteLine(std::string(preset_.indent) + std::string(lines.substr(0, end)));
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  }

  void WriteOrigin(std::uint64_t address) {
    const std::uint64_t unit = address / preset_.originUnit;
    output_.WriteLine(
        std::string(preset_.indent) +
        Substituted(std::string(preset_.origin), "%A", Number(unit, unit < 0x10000 ? 4 : 8)));
  }

  std::string_view ByteText(std::uint8_t byte) const {
    return {texts_.data() + byte * kSlot + 1, width_};
  }

  void Add(std::uint8_t byte) {
    char* const line = line_.data();
    const char* text = texts_.data() + byte * kSlot;
    if (inLine_ == 0) {
      std::memcpy(line, opening_.data(), opening_.size());
      used_ = opening_.size();
      // No comma before the first byte.
      std::memcpy(line + used_, text + 1, kSlot - 1);
      used_ += width_;
    } else {
      std::memcpy(line + used_, text, kSlot);
      used_ += width_ + 1;
    }
    if (++inLine_ == perLine_) FlushLine();
  }

  void FlushLine() {
    if (inLine_ == 0) return;
    output_.WriteLine({line_.data(), used_});
    inLine_ = 0;
  }

  // Ends a block of data: whole words get a pad of the fill byte.
  void EndBlock() {
    if (preset_.wholeWords && inLine_ % 2 != 0) Add(fill_);
    FlushLine();
  }

  const TAssemblerPreset& preset_;
  std::uint8_t fill_;
  std::uint64_t maxFill_;
  unsigned perLine_;
  OutputTextFile& output_;
  static constexpr std::size_t kSlot = 8;  // a comma and the widest byte text, "0x3E"
  std::size_t width_ = 0;                  // of a byte's text
  std::string texts_;                      // 256 slots
  std::string opening_;                    // indentation and directive
  std::string line_;                       // the room of a line
  std::size_t used_ = 0;                   // its characters so far
  unsigned inLine_ = 0;                    // its bytes
  std::optional<std::uint64_t> next_;      // the address after the last byte written
};

}  // namespace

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
