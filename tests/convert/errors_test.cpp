// SPDX-License-Identifier: MIT
// The texts of failed file operations: the code's own text or "I/O error N",
// and on the command line the system's words for a code that came from it.
#include "convert/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "convert/io/io_error_codes.h"

namespace vantrel {
namespace {

TEST(ErrorTexts, SystemWordsOnlyForACodeWithoutTextOfItsOwnThatCameFromTheSystem) {
  const struct {
    EInOutError error;
    const char* message;
    const char* withSystemWords;
  } cases[] = {
      {EInOutError(IoErrorCode(ENOSPC, TFileOperation::Write), TFileSide::Output, ENOSPC),
       "I/O error 112", "I/O error 112 (No space left on device)"},
      {EInOutError(IoErrorCode(EFBIG, TFileOperation::Write), TFileSide::Output, EFBIG),
       "I/O error 223", "I/O error 223 (File too large)"},
#ifndef _WIN32  // the C runtime of Windows has no words for ELOOP
      {EInOutError(IoErrorCode(ELOOP, TFileOperation::OpenInput), TFileSide::Input, ELOOP),
       "I/O error 1921", "I/O error 1921 (Too many levels of symbolic links)"},
#endif
      // The four named texts say it in words already.
      {EInOutError(IoErrorCode(ENOENT, TFileOperation::OpenInput), TFileSide::Input, ENOENT),
       "File not found", "File not found"},
      {EInOutError(IoErrorCode(EACCES, TFileOperation::OpenInput), TFileSide::Input, EACCES),
       "File access denied", "File access denied"},
      // A refusal of the program's own has no system words.
      {EInOutError(ecSharingViolation, TFileSide::Output), "I/O error 32", "I/O error 32"},
      {EInOutError(ecSharingViolation, kOutputIsTheInput, TFileSide::Output),
       "Output file is the same as the input file", "Output file is the same as the input file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.Message(), c.message);
    EXPECT_EQ(MessageWithSystemWords(c.error), c.withSystemWords);
  }
}

TEST(ErrorTexts, EveryCodeOfTheTableHasItsTextOrANumber) {
  EXPECT_EQ(InOutErrorMessage(2), "File not found");
  EXPECT_EQ(InOutErrorMessage(3), "Invalid filename");
  EXPECT_EQ(InOutErrorMessage(4), "Too many open files");
  EXPECT_EQ(InOutErrorMessage(5), "File access denied");
  EXPECT_EQ(InOutErrorMessage(100), "Read beyond end of file");
  EXPECT_EQ(InOutErrorMessage(101), "Disk full");
  EXPECT_EQ(InOutErrorMessage(106), "Invalid numeric input");
  EXPECT_EQ(InOutErrorMessage(112), "I/O error 112");
  EXPECT_EQ(InOutErrorMessage(0), "I/O error 0");
  EXPECT_EQ(WithFullStop("File not found"), "File not found.");
  EXPECT_EQ(WithFullStop("ends in a stop."), "ends in a stop..");
}

}  // namespace
}  // namespace vantrel
