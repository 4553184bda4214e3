// SPDX-License-Identifier: MIT
// The values of the options that shape an image's output: --assembler,
// --c-array, --fill, --max-fill, --bytes-per-line and --line-end.
//
// Each Parse function reads one option's value and gives nullopt for a text
// that is not one: ParseByte takes 0 to 255 in decimal or with 0x; ParseSize
// a number of bytes, decimal or with 0x, with an optional K, M or G (KiB,
// MiB, GiB); ParseBytesPerLine 1 to 255; ParseLineEnd crlf or lf.
// IsCIdentifier tells a C identifier (a letter or '_', then letters, digits
// and '_'; ASCII only). AssemblerHelpText is what --assembler=help prints:
// each preset's name, assembler and the command its output is made for.
#ifndef VANTREL_CLI_OUTPUT_OPTIONS_H_
#define VANTREL_CLI_OUTPUT_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/io/text_file.h"

namespace vantrel::cli {

std::optional<std::uint8_t> ParseByte(std::string_view text);
std::optional<std::uint64_t> ParseSize(std::string_view text);
std::optional<unsigned> ParseBytesPerLine(std::string_view text);
std::optional<TLineEnd> ParseLineEnd(std::string_view text);
bool IsCIdentifier(std::string_view text);
std::string AssemblerHelpText();

}  // namespace vantrel::cli

#endif  // VANTREL_CLI_OUTPUT_OPTIONS_H_
