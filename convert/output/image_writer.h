// SPDX-License-Identifier: MIT
// Writers of a whole memory image: the bytes placed by a run are gathered in
// a TPlacedImage (placed_image.h), whatever their order, and written only at
// End, in address order, so that an assembler that cannot go back gets its
// data sorted and a limit is refused before a line is written.
//
// A writer derives from TImageWriter and gets, at End: Start(extent) once,
// which checks the image against the writer's limits and raises
// EImageRefused before anything is written; then Run(address, bytes) for the
// held bytes in address order (runs that follow on come as several calls,
// address after address); then Finish. EImageRefused carries a message that
// names the limit. Writers raise what the output file raises and
// std::bad_alloc, as every writer does.
//
// TByteLines builds a writer's data lines: each straight in the output's
// block where it has room, else in a line of its own that is then written.
//
// Memory: the image (its span, in 64 KiB pages, and its stretches), not the
// lines.
#ifndef VANTREL_CONVERT_OUTPUT_IMAGE_WRITER_H_
#define VANTREL_CONVERT_OUTPUT_IMAGE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convert/errors.h"
#include "convert/output/placed_image.h"
#include "convert/output/statement_writer.h"

namespace vantrel {

// A run whose image a writer cannot write: nothing was written.
class EImageRefused : public Exception {
 public:
  explicit EImageRefused(std::string message) : Exception(std::move(message)) {}
};

class TImageWriter : public TStatementWriter {
 public:
  void Place(std::uint32_t address, std::span<const std::uint8_t> bytes,
             std::string_view /*digits*/) final {
    image_.Place(address, bytes);
  }
  void End() final {
    const TImageExtent extent = image_.Extent();
    Start(extent);
    image_.ForEachRun([this](std::uint32_t address, std::span<const std::uint8_t> bytes) {
      Run(address, bytes);
    });
    Finish();
  }

 protected:
  virtual void Start(const TImageExtent& extent) = 0;
  virtual void Run(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
  virtual void Finish() = 0;

 private:
  TPlacedImage image_;
};

// Data lines of bytes: an opening (indentation and directive), then each
// byte's text: a separator, the text before the digits, two hex digits in
// capitals, the text after them; the first byte's separator is written as a
// space. Add ends a line once it holds `perLine` bytes (at least 1); End ends
// a line begun, if any. A line begun stands in the output's block until it
// ends, so nothing else may be written to the output in between. A byte's
// text is at most kMaxText characters (its separator included); the output
// raises what it raises.
class TByteLines {
 public:
  static constexpr std::size_t kMaxText = 8;

  TByteLines(OutputTextFile& output, std::string_view opening, char separator,
             std::string_view before, std::string_view after, unsigned perLine);

  void Add(std::span<const std::uint8_t> bytes);
  // `count` times the same byte.
  void AddRepeated(std::uint8_t byte, std::uint64_t count);
  void End();
  // The bytes of the line begun.
  unsigned InLine() const noexcept { return inLine_; }

 private:
  void Open();

  OutputTextFile& output_;
  std::string opening_;
  unsigned perLine_;
  std::size_t stride_;  // characters of a byte's text
  std::size_t room_;    // of a line, with room for the last text's copy of kMaxText
  // Every byte's text in a slot of kMaxText, so that a byte is one copy of a
  // constant size; the next text overwrites what the copy put past the text.
  char texts_[256 * kMaxText];
  std::unique_ptr<char[]> own_;  // a line's room where the block has none
  char* line_ = nullptr;         // the line begun: in the block, or own_
  char* end_ = nullptr;          // its end so far
  unsigned inLine_ = 0;
};

// Sizes in messages: "16 MiB", "64 KiB", "100 bytes".
std::string SizeText(std::uint64_t bytes);

// The refusals that every image writer shares: an image without a byte, and
// fill of more than `maxFill` bytes (named as the option that allows more).
void RefuseEmptyImage(const TImageExtent& extent);
void RefuseFill(std::uint64_t fill, std::uint64_t maxFill);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_IMAGE_WRITER_H_
