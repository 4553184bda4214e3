// SPDX-License-Identifier: MIT
// Whole files in the shapes that firmware toolchains write, each a small HEX
// file of our own with the exact output it must give: LF line ends, line ends
// mixed within a file, small letters in counts and data, and records too long
// for one statement line among extended address records. With "DB" a line
// holds up to 19 bytes; a longer record is shared out evenly over as few lines
// as that allows, each opening with the directive.
#include <gtest/gtest.h>

#include <string>

#include "convert/conversion.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

struct FileShape {
  const char* name;
  TDataFormat format;
  std::string input;
  std::string output;
};

const FileShape kShapes[] = {
    {"LF only", dfPrefixHex,
     ":020000040000FA\n"
     ":100000000C9434000C9446000C9446000C9446006A\n"
     ":0600100011241FBECFEF1A\n"
     ":00000001FF\n",
     " DB 0x00,0x00\r\n"
     " DB 0x0C,0x94,0x34,0x00,0x0C,0x94,0x46,0x00,0x0C,0x94,0x46,0x00,0x0C,0x94,0x46,0x00\r\n"
     " DB 0x11,0x24,0x1F,0xBE,0xCF,0xEF\r\n"},

    {"LF only, the last line without a line end", dfPrefixHex,
     ":020000040000FA\n"
     ":0600100011241FBECFEF1A",
     " DB 0x00,0x00\r\n"
     " DB 0x11,0x24,0x1F,0xBE,0xCF,0xEF\r\n"},

    {"mixed CR LF and LF", dfPrefixHex,
     ":020000021000EC\r\n"
     ":0400000001020304F2\n"
     ":03000400AABBCCC8\r\n"
     ":00000001FF\n",
     " DB 0x10,0x00\r\n"
     " DB 0x01,0x02,0x03,0x04\r\n"
     " DB 0xAA,0xBB,0xCC\r\n"},

    {"mixed CR LF and LF, 0FFh", dfSuffixHex,
     ":020000021000EC\n"
     ":0400000001020304F2\r\n"
     ":03000400AABBCCC8\n"
     ":00000001FF\r\n",
     " DB 010h,000h\r\n"
     " DB 001h,002h,003h,004h\r\n"
     " DB 0AAh,0BBh,0CCh\r\n"},

    // Counts of 12, 10 and 30; data letters are copied as they stand.
    {"small letters", dfPrefixHex,
     ":020000040000fa\r\n"
     ":0c0468000ef0036a0001e8cf00f0e9cfbd\r\n"
     ":0a0474000a00facf0100db0e6eec67\r\n"
     ":1e047e00808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9dad\r\n"
     ":00000001ff\r\n",
     " DB 0x00,0x00\r\n"
     " DB 0x0e,0xf0,0x03,0x6a,0x00,0x01,0xe8,0xcf,0x00,0xf0,0xe9,0xcf\r\n"
     " DB 0x0a,0x00,0xfa,0xcf,0x01,0x00,0xdb,0x0e,0x6e,0xec\r\n"
     " DB 0x80,0x81,0x82,0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x8a,0x8b,0x8c,0x8d,0x8e\r\n"
     " DB 0x8f,0x90,0x91,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,0x9a,0x9b,0x9c,0x9d\r\n"},

    {"small letters, 0FFh", dfSuffixHex, ":0c0468000ef0036a0001e8cf00f0e9cfbd\n",
     " DB 00eh,0f0h,003h,06ah,000h,001h,0e8h,0cfh,000h,0f0h,0e9h,0cfh\r\n"},

    // 32 bytes give 16 + 16, 64 bytes 4 x 16.
    {"32- and 64-byte records with extended linear addresses", dfPrefixHex,
     ":020000040800F2\n"
     ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\n"
     ":020000040801F1\n"
     ":40000000202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
     "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FE0\n"
     ":0400000508000131BD\n"
     ":00000001FF\n",
     " DB 0x08,0x00\r\n"
     " DB 0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,0x0B,0x0C,0x0D,0x0E,0x0F\r\n"
     " DB 0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,0x1F\r\n"
     " DB 0x08,0x01\r\n"
     " DB 0x20,0x21,0x22,0x23,0x24,0x25,0x26,0x27,0x28,0x29,0x2A,0x2B,0x2C,0x2D,0x2E,0x2F\r\n"
     " DB 0x30,0x31,0x32,0x33,0x34,0x35,0x36,0x37,0x38,0x39,0x3A,0x3B,0x3C,0x3D,0x3E,0x3F\r\n"
     " DB 0x40,0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4A,0x4B,0x4C,0x4D,0x4E,0x4F\r\n"
     " DB 0x50,0x51,0x52,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5A,0x5B,0x5C,0x5D,0x5E,0x5F\r\n"
     " DB 0x08,0x00,0x01,0x31\r\n"},

    // 19 bytes still fit one line; 20 give 10 + 10, 24 give 12 + 12.
    {"19-, 20- and 24-byte records with an extended segment address, 0FFh", dfSuffixHex,
     ":020000021234B6\r\n"
     ":13010000E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2A1\r\n"
     ":14011300A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B39A\r\n"
     ":18012700C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7AC\r\n"
     ":0400000312340100B2\r\n"
     ":00000001FF\r\n",
     " DB 012h,034h\r\n"
     " DB 0E0h,0E1h,0E2h,0E3h,0E4h,0E5h,0E6h,0E7h,0E8h,0E9h,0EAh,0EBh,0ECh,0EDh,0EEh,0EFh,"
     "0F0h,0F1h,0F2h\r\n"
     " DB 0A0h,0A1h,0A2h,0A3h,0A4h,0A5h,0A6h,0A7h,0A8h,0A9h\r\n"
     " DB 0AAh,0ABh,0ACh,0ADh,0AEh,0AFh,0B0h,0B1h,0B2h,0B3h\r\n"
     " DB 0C0h,0C1h,0C2h,0C3h,0C4h,0C5h,0C6h,0C7h,0C8h,0C9h,0CAh,0CBh\r\n"
     " DB 0CCh,0CDh,0CEh,0CFh,0D0h,0D1h,0D2h,0D3h,0D4h,0D5h,0D6h,0D7h\r\n"
     " DB 012h,034h,001h,000h\r\n"},
};

TEST(FileShapes, ConvertWhole) {
  TempDir dir;
  const std::string input = dir / "firmware.hex";
  const std::string output = dir / "firmware.TXT";
  for (const FileShape& shape : kShapes) {
    testing::WriteFile(input, shape.input);
    ConvertHexFile(TRunFile::Named(input), TRunFile::Named(output),
                   {.directiveText = "DB", .format = shape.format});
    EXPECT_EQ(testing::ReadFile(output), shape.output) << shape.name;
  }
}

}  // namespace
}  // namespace vantrel
