// SPDX-License-Identifier: MIT
// The assembler presets: for each assembler, one row of kAssemblerPresets
// that says how its source holds a memory image, and the writer made from a
// row (an image writer, image_writer.h).
//
// A row: the name the command line takes, the assembler and its package, the
// command that its output is made for (%O the output, %P the product, %R and
// %B files between), and what that command makes: a binary holding the image
// from its lowest address to its highest, or an Intel HEX file holding every
// byte at its address. Then the dialect: the data directive; the number
// style (text before and after the hex digits); the origin directive (%A the
// address) and where it goes (once before the data, or before every block of
// a HEX product, since the origin of some assemblers moves no output and
// some accept one only); the gap directive (%N the count in decimal, %V the
// fill byte) that fills a gap of a binary product; prologue and epilogue
// lines; the comment opener and closer; the indentation of every statement;
// the address limit (one past the highest address the assembler places:
// as31's location counter may not reach 0x10000, so its last byte is
// 0xFFFE); the span limit (ld65 -t none places at most 0x6800 bytes);
// and word addressing: an origin counted in 2-byte words (avra), and data
// that must start at an even address and hold whole words (avra, gpasm) (a byte given alone is
// padded with 0 by these assemblers, so the writer pads with the fill byte).
//
// The writer: a comment naming the image's span, the prologue, then the
// image in address order: for a binary product, the origin once and the
// data with every gap given as the gap directive; for a HEX product, the
// origin before each block of data that follows on (for word addressing,
// blocks are widened to whole words with the fill byte, and blocks whose
// words touch are joined). Data statements hold `bytesPerLine` bytes (for
// word addressing, rounded down to an even number, at least 2), fewer only
// at the end of a block. Then the epilogue. Refused at Start (EImageRefused,
// nothing written): an image without a byte; an image that reaches the
// preset's address limit ("above nasm's limit of 4 GiB") or spans more than
// its span limit; gaps of a binary
// product that need more fill than `maxFill`.
#ifndef VANTREL_CONVERT_OUTPUT_ASSEMBLER_PRESETS_H_
#define VANTREL_CONVERT_OUTPUT_ASSEMBLER_PRESETS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/output/statement_writer.h"

namespace vantrel {

enum class TProduct : unsigned char { Binary, IntelHex };

struct TAssemblerPreset {
  std::string_view name;
  std::string_view assembler;  // "NASM (nasm)"
  std::string_view command;
  TProduct product;
  std::string_view directive;
  std::string_view numberBefore;
  std::string_view numberAfter;
  std::string_view origin;    // empty: the image is placed by its position alone
  std::string_view gap;       // binary products
  std::string_view prologue;  // lines joined by '\n', or empty
  std::string_view epilogue;
  std::string_view commentOpen;
  std::string_view commentClose;
  std::string_view indent;
  std::uint64_t addressLimit;
  std::uint64_t spanLimit;  // the largest span the command places; 0 for no limit but the address
  unsigned originUnit;      // bytes per unit of the origin's address: 1, or 2 for words
  bool wholeWords;          // data starts at even addresses and holds whole words
};

inline constexpr std::uint64_t k64KiB = 0x10000;
inline constexpr std::uint64_t k4GiB = 0x100000000;

inline constexpr std::array kAssemblerPresets = {
    TAssemblerPreset{"nasm", "NASM (nasm)", "nasm -f bin -o %P %O", TProduct::Binary, "DB", "0x",
                     "", "ORG %A", "TIMES %N DB %V", "", "", ";", "", "", k4GiB, 0, 1, false},
    TAssemblerPreset{"gas", "GNU as (binutils, binutils-arm-none-eabi, binutils-avr)",
                     "as -o %R %O && objcopy -O binary %R %P", TProduct::Binary, ".byte", "0x", "",
                     "", ".fill %N,1,%V", ".text", "", "/*", " */", "\t", k4GiB, 0, 1, false},
    TAssemblerPreset{"pasmo", "Pasmo (pasmo)", "pasmo --bin %O %P", TProduct::Binary, "DB", "0x",
                     "", "ORG %A", "DS %N,%V", "", "", ";", "", "\t", k64KiB, 0, 1, false},
    TAssemblerPreset{"z80asm", "z80asm (z80asm)", "z80asm -o %P %O", TProduct::Binary, "db", "0x",
                     "", "org %A", "ds %N,%V", "", "", ";", "", "\t", k64KiB, 0, 1, false},
    TAssemblerPreset{"sdas", "sdas8051, sdasz80 (sdcc)", "sdas8051 -o %R %O && sdld -i %P %R",
                     TProduct::IntelHex, ".db", "0x", "", ".org %A", "", ".area CODE (ABS)", "",
                     ";", "", "\t", k64KiB, 0, 1, false},
    TAssemblerPreset{"as31", "as31 (as31)", "as31 -Fhex %O", TProduct::IntelHex, ".db", "0x", "",
                     ".org %A", "", "", "", ";", "", "\t", 0xFFFF, 0, 1, false},
    TAssemblerPreset{"avra", "AVRA (avra)", "avra %O", TProduct::IntelHex, ".db", "0x", "",
                     ".org %A", "", ".cseg", "", ";", "", "\t", 0x800000, 0, 2, true},
    TAssemblerPreset{"gpasm", "gpasm (gputils)", "gpasm -p p18f4550 -o %P %O", TProduct::IntelHex,
                     "db", "0x", "", "org %A", "", "", "end", ";", "", "\t", 0x1000000, 0, 1, true},
    TAssemblerPreset{"ca65", "ca65 and ld65 (cc65)", "ca65 -o %R %O && ld65 -t none -o %P %R",
                     TProduct::Binary, ".byte", "$", "", ".org %A", ".res %N,%V", "", "", ";", "",
                     "\t", k64KiB, 0x6800, 1, false},
    TAssemblerPreset{"64tass", "64tass (64tass)", "64tass --nostart -o %P %O", TProduct::Binary,
                     ".byte", "$", "", "* = %A", ".fill %N,%V", "", "", ";", "", "\t", k64KiB, 0, 1,
                     false},
    TAssemblerPreset{"acme", "ACME (acme)", "acme -f plain -o %P %O", TProduct::Binary, "!byte",
                     "$", "", "* = %A", "!fill %N,%V", "", "", ";", "", "\t", k64KiB, 0, 1, false},
    TAssemblerPreset{"dasm", "DASM (dasm)", "dasm %O -f3 -o%P", TProduct::Binary, "dc.b", "$", "",
                     "org %A", "ds.b %N,%V", "processor 6502", "", ";", "", "\t", k64KiB, 0, 1,
                     false},
    TAssemblerPreset{"xa", "xa (xa65)", "xa -o %P %O", TProduct::Binary, ".byt", "$", "", "* = %A",
                     ".dsb %N,%V", "", "", ";", "", "\t", k64KiB, 0, 1, false},
};

// The preset of that name, or nullptr.
const TAssemblerPreset* AssemblerPreset(std::string_view name) noexcept;

// The writer of `settings.assembler`'s source.
std::unique_ptr<TStatementWriter> MakeAssemblerWriter(const TWriterSettings& settings,
                                                      OutputTextFile& output);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_OUTPUT_ASSEMBLER_PRESETS_H_
