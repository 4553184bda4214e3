// SPDX-License-Identifier: MIT
#include "convert/output/c_array_writer.h"

#include <cstdio>
#include <optional>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/image_writer.h"

namespace vantrel {
namespace {

// Start writes the array's size before any data, so Run has to produce exactly that many elements:
// the held bytes plus a fill byte for each gap byte. Finish closes the array and writes the two
// constants from the extent that Start kept.
class TCArrayWriter final : public TImageWriter {
 public:
  // Lines are "    0x3E, 0x01,": the first text's space is the indent's last.
  TCArrayWriter(const TWriterSettings& settings, OutputTextFile& output)
      : name_(settings.arrayName),
        fill_(settings.fill),
        maxFill_(settings.maxFill),
        diagnostics_(settings.diagnostics),
        output_(output),
        lines_(output, "   ", ' ', "0x", ",", settings.bytesPerLine) {}

 protected:
  void Start(const TImageExtent& extent) override {
    RefuseEmptyImage(extent);
    // Only a span of the full 0x100000000 bytes is refused; 0xFFFFFFFF still fits a 32-bit
    // unsigned long.
    if (extent.Span() > 0xFFFFFFFF) {
      throw EImageRefused("a C array holds at most 4 GiB less one byte, and the image spans " +
                          SizeText(extent.Span()));
    }
    // Checked before the warning, so that a refused image is not also reported as filled.
    RefuseFill(extent.Gaps(), maxFill_);
    extent_ = extent;
    // The sink is optional in two ways: the pointer may be null, or the sink it points to may be
    // empty.
    if (extent.Gaps() != 0 && diagnostics_ && *diagnostics_) {
      char fill[8];
      std::snprintf(fill, sizeof fill, "0x%02X", fill_);
      (*diagnostics_)({0, 0,
                       "filled " + std::to_string(extent.Gaps()) + " gap " +
                           (extent.Gaps() == 1 ? "byte" : "bytes") + " of the C array with " + fill,
                       TSeverity::Warning});
    }
    output_.WriteLine("const unsigned char " + name_ + "[" + std::to_string(extent.Span()) +
                      "] = {");
  }

  void Run(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    // The first run starts at the lowest address and needs no fill before it. A run that follows
    // on directly gives a count of 0, which adds nothing; with `next_` 0x1003 and a run at 0x1010,
    // 13 fill bytes are added.
    if (next_) lines_.AddRepeated(fill_, address - *next_);
    lines_.Add(bytes);
    next_ = std::uint64_t{address} + bytes.size();
  }

  void Finish() override {
    // The last line may be partly filled and still open, so it must end before the closing brace
    // is written.
    lines_.End();
    // The text takes 12 characters and the terminator: "0x", eight digits and "UL".
    char address[16];
    std::snprintf(address, sizeof address, "0x%08llXUL",
                  static_cast<unsigned long long>(extent_.lowest));
    output_.WriteLine("};");
    output_.WriteLine("const unsigned long " + name_ + "_address = " + address + ";");
    output_.WriteLine("const unsigned long " + name_ + "_size = " + std::to_string(extent_.Span()) +
                      "UL;");
  }

 private:
  std::string name_;
  std::uint8_t fill_;
  std::uint64_t maxFill_;
  const TDiagnosticSink* diagnostics_;
  OutputTextFile& output_;
  TByteLines lines_;
  TImageExtent extent_;
  // The address after the last byte written, empty before the first run; 64 bits keep it from
  // wrapping after a byte at 0xFFFFFFFF.
  std::optional<std::uint64_t> next_;
};

}  // namespace

std::unique_ptr<TStatementWriter> MakeCArrayWriter(const TWriterSettings& settings,
                                                   OutputTextFile& output) {
  return std::make_unique<TCArrayWriter>(settings, output);
}

}  // namespace vantrel
