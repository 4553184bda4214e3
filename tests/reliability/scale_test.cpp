// SPDX-License-Identifier: MIT
// Inputs far from what a linker writes: one endless line, millions of tiny
// lines, binary garbage. Each run must finish with the right output while the
// process's memory stays where it was: the run works in fixed buffers, so
// nothing may grow with the length of a line or of the file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "convert/conversion.h"
#include "tests/support/temp_dir.h"

namespace vantrel {
namespace {

using testing::TempDir;

// The peak resident memory of this process so far, in KiB.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes a file piece by piece: `piece` is called with an index until it
// returns false, so the test itself never holds the whole file.
void WriteInPieces(const std::string& path,
                   const std::function<bool(std::uint64_t, std::string&)>& piece) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk;
  for (std::uint64_t i = 0; piece(i, chunk); ++i) {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.clear();
  }
  ASSERT_TRUE(out.good());
}

class Scale : public ::testing::Test {
 protected:
  // Converts the input and fails when the peak memory grew by more than a
  // few MiB (what a sanitizer's run-time may add on first use), far less
  // than the input, which a buffer that follows its size would exceed.
  std::string Convert() {
    // A first run brings every page of the run's code and buffers in.
    testing::WriteFile(dir_ / "warm.hex", ":0300300002337A1E\r\n");
    ConvertHexFile(TRunFile::Named(dir_ / "warm.hex"), TRunFile::Named(output_),
                   {.directiveText = "DB", .format = dfPrefixHex});
    const long before = PeakRssKiB();
    ConvertHexFile(TRunFile::Named(input_), TRunFile::Named(output_),
                   {.directiveText = "DB", .format = dfPrefixHex});
    EXPECT_LT(PeakRssKiB() - before, kSlackKiB) << "memory grew with the input";
    return testing::ReadFile(output_);
  }

  static constexpr long kSlackKiB = 8 * 1024;
  TempDir dir_;
  const std::string input_ = dir_ / "in.hex";
  const std::string output_ = dir_ / "out.TXT";
};

TEST_F(Scale, OneLineOf64MiBWithoutALineEnd) {
  const std::string digits = "0123456789ABCDEF";
  WriteInPieces(input_, [&](std::uint64_t i, std::string& chunk) {
    if (i == 0) chunk = ":20000000";
    if (i >= 64 * 1024) return false;
    for (int k = 0; k < 64; ++k)
      chunk += digits;  // 1 KiB
    return true;
  });
  // Only the first MaxInputLine characters of the line are read, and its 32
  // bytes give two statement lines of 16.
  std::string statement = " DB 0x01,0x23,0x45,0x67,0x89,0xAB,0xCD,0xEF,";
  statement += statement.substr(4);
  statement.back() = '\r';
  statement += '\n';
  EXPECT_EQ(Convert(), statement + statement);
}

TEST_F(Scale, MillionsOfTinyLines) {
  // Per round: an empty line, a colon alone (the prefix alone), a one-byte
  // record, a stray LF ending an empty line, ":1" (a negative count: the
  // prefix alone) and a CR alone ending an empty line.
  constexpr std::uint64_t kRounds = 600'000;
  WriteInPieces(input_, [&](std::uint64_t i, std::string& chunk) {
    if (i >= kRounds / 1000) return false;
    for (int k = 0; k < 1000; ++k)
      chunk += "\r\n:\r\n:01000000AA55\r\n\n:1\r\r";
    return true;
  });
  const std::string output = Convert();
  std::string round = " DB \r\n DB 0xAA\r\n DB \r\n";
  ASSERT_EQ(output.size(), round.size() * kRounds);
  for (std::uint64_t i = 0; i < kRounds; i += 9973)
    ASSERT_EQ(output.compare(i * round.size(), round.size(), round), 0) << "round " << i;
}

TEST_F(Scale, BinaryGarbageFinishes) {
  // 32 MiB of pseudo-random bytes without a byte 26, which would end the input.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint64_t colons = 0;
  WriteInPieces(input_, [&](std::uint64_t i, std::string& chunk) {
    if (i >= 32 * 1024) return false;
    for (int k = 0; k < 1024; ++k) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      char c = static_cast<char>(state >> 56);
      if (c == 26) c = ':';
      colons += c == ':';
      chunk += c;
    }
    return true;
  });
  const std::string output = Convert();
  // Every statement is the prefix and at most 97 more characters, then CR LF;
  // a statement holds no CR or LF, since either always ends an input line.
  std::size_t statements = 0;
  for (std::size_t pos = 0; pos < output.size(); ++statements) {
    const std::size_t end = output.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    ASSERT_LE(end - pos, 101u);
    ASSERT_EQ(output.compare(pos, 4, " DB "), 0);
    pos = end + 2;
  }
  EXPECT_GT(statements, 100u);  // a line starting with ':' now and then
  // A record line gives at most 14 statement lines: 257 byte texts, 19 a line.
  EXPECT_LE(statements, colons * 14);
}

}  // namespace
}  // namespace vantrel
