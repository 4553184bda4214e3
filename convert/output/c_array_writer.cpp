// SPDX-License-Identifier: MIT
#include "convert/output/c_array_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "convert/io/text_file.h"
#include "convert/output/image_writer.h"

namespace vantrel {
namespace {

class TCArrayWriter final : public TImageWriter {
 public:
  TCArrayWriter(const TWriterSettings& settings, OutputTextFile& output)
      : name_(settings.arrayName),
        fill_(settings.fill),
        maxFill_(settings.maxFill),
        perLine_(std::max(1u, settings.bytesPerLine)),
        diagnostics_(settings.diagnostics),
        output_(output) {
    // " 0x3E," for every byte, and a line's room.
    for (unsigned value = 0; value < 256; ++value) {
      char text[8];
      std::snprintf(text, sizeof text, " 0x%02X,", value);
      std::memcpy(texts_ + value * kWidth, text, kWidth);
    }
    line_.resize(kIndent + perLine_ * kWidth);
  }

 protected:
  void Start(const TImageExtent& extent) override {
    RefuseEmptyImage(extent);
    if (extent.Span() > 0xFFFFFFFF) {
      throw EImageRefused("a C array holds at most 4 GiB less one byte, and the image spans " +
                          SizeText(extent.Span()));
    }
    RefuseFill(extent.Gaps(), maxFill_);
    extent_ = extent;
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
    for (std::uint64_t at = next_ ? *next_ : address; at < address; ++at)
      Add(fill_);
    for (const std::uint8_t byte : bytes)
      Add(byte);
    next_ = std::uint64_t{address} + bytes.size();
  }

  void Finish() override {
    if (inLine_ != 0) output_.WriteLine({line_.data(), used_});
    char address[16];
    std::snprintf(address, sizeof address, "0x%08llXUL",
                  static_cast<unsigned long long>(extent_.lowest));
    output_.WriteLine("};");
    output_.WriteLine("const unsigned long " + name_ + "_address = " + address + ";");
    output_.WriteLine("const unsigned long " + name_ + "_size = " + std::to_string(extent_.Span()) +
                      "UL;");
  }

 private:
  // Lines are "    0x3E, 0x01,": the first text's space is the indent's last.
  void Add(std::uint8_t byte) {
    char* const line = line_.data();
    if (inLine_ == 0) {
      std::memcpy(line, "    ", kIndent);
      used_ = kIndent - 1;
    }
    std::memcpy(line + used_, texts_ + byte * kWidth, kWidth);
    used_ += kWidth;
    if (++inLine_ == perLine_) {
      output_.WriteLine({line, used_});
      inLine_ = 0;
    }
  }

  std::string name_;
  std::uint8_t fill_;
  std::uint64_t maxFill_;
  unsigned perLine_;
  const TDiagnosticSink* diagnostics_;
  OutputTextFile& output_;
  static constexpr std::size_t kWidth = 6;  // " 0x3E,"
  static constexpr std::size_t kIndent = 4;
  char texts_[256 * kWidth];
  TImageExtent extent_;
  std::string line_;  // the room of a line
  std::size_t used_ = 0;
  unsigned inLine_ = 0;
  std::optional<std::uint64_t> next_;
};

}  // namespace

std::unique_ptr<TStatementWriter> MakeCArrayWriter(const TWriterSettings& settings,
                                                   OutputTextFile& output) {
  return std::make_unique<TCArrayWriter>(settings, output);
}

}  // namespace vantrel
