// SPDX-License-Identifier: MIT
// The exceptions of the program, the table of error codes of failed file
// operations, and the texts that both programs show for them.
//
// Exception is the base of every exception the program raises and carries
// the message that a box or the command line shows. EInOutError adds the error
// code of a failed file operation, in Windows numbering (io_error_codes.h
// tells how an errno becomes one), which file it concerned, and the errno it
// came from when it came from the system; its message is chosen from the code
// by InOutErrorMessage unless a more telling one is given.
//
// kErrorCodes is the one table of codes: each code and the text of its own,
// or none. A code without a text is shown as "I/O error <code>".
// WithFullStop is how every failure reaches the user: the message with one
// full stop appended, whatever it ends with ("File not found.").
#ifndef VANTREL_CONVERT_ERRORS_H_
#define VANTREL_CONVERT_ERRORS_H_

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace vantrel {

// ---- Codes ----

inline constexpr int ecFileNotFound = 2;
inline constexpr int ecPathNotFound = 3;
inline constexpr int ecTooManyOpenFiles = 4;
inline constexpr int ecAccessDenied = 5;
inline constexpr int ecInvalidHandle = 6;
inline constexpr int ecNotEnoughMemory = 8;
inline constexpr int ecNotReady = 21;
inline constexpr int ecWriteFault = 29;
inline constexpr int ecReadFault = 30;
inline constexpr int ecGeneralFailure = 31;
inline constexpr int ecSharingViolation = 32;
inline constexpr int ecNetworkError = 59;
inline constexpr int ecNetworkNameDeleted = 64;
inline constexpr int ecReadBeyondEndOfFile = 100;
inline constexpr int ecRunTimeDiskFull = 101;
inline constexpr int ecInvalidNumericInput = 106;
inline constexpr int ecDiskFull = 112;
inline constexpr int ecInvalidName = 123;
inline constexpr int ecBusy = 170;
inline constexpr int ecNameTooLong = 206;
inline constexpr int ecFileTooLarge = 223;
inline constexpr int ecPipeClosing = 232;
inline constexpr int ecCannotResolveName = 1921;

struct TErrorCodeInfo {
  int code;
  const char* text;  // the message of its own, or nullptr
};

// 100, 101 and 106 have texts but no conversion produces them.
inline constexpr std::array kErrorCodes = {
    TErrorCodeInfo{ecFileNotFound, "File not found"},
    TErrorCodeInfo{ecPathNotFound, "Invalid filename"},
    TErrorCodeInfo{ecTooManyOpenFiles, "Too many open files"},
    TErrorCodeInfo{ecAccessDenied, "File access denied"},
    TErrorCodeInfo{ecInvalidHandle, nullptr},
    TErrorCodeInfo{ecNotEnoughMemory, nullptr},
    TErrorCodeInfo{ecNotReady, nullptr},
    TErrorCodeInfo{ecWriteFault, nullptr},
    TErrorCodeInfo{ecReadFault, nullptr},
    TErrorCodeInfo{ecGeneralFailure, nullptr},
    TErrorCodeInfo{ecSharingViolation, nullptr},
    TErrorCodeInfo{ecNetworkError, nullptr},
    TErrorCodeInfo{ecNetworkNameDeleted, nullptr},
    TErrorCodeInfo{ecReadBeyondEndOfFile, "Read beyond end of file"},
    TErrorCodeInfo{ecRunTimeDiskFull, "Disk full"},
    TErrorCodeInfo{ecInvalidNumericInput, "Invalid numeric input"},
    TErrorCodeInfo{ecDiskFull, nullptr},
    TErrorCodeInfo{ecInvalidName, nullptr},
    TErrorCodeInfo{ecBusy, nullptr},
    TErrorCodeInfo{ecNameTooLong, nullptr},
    TErrorCodeInfo{ecFileTooLarge, nullptr},
    TErrorCodeInfo{ecPipeClosing, nullptr},
    TErrorCodeInfo{ecCannotResolveName, nullptr},
};

// The code's own text ("File not found" for 2), or "I/O error <code>" for a
// code without one.
std::string InOutErrorMessage(int errorCode);

// ---- Refusals of an output file, and their texts ----

inline constexpr const char* kOutputIsTheInput = "Output file is the same as the input file";
inline constexpr const char* kOutputIsAnotherInput = "Output file is also an input of this command";
inline constexpr const char* kOutputOfAnEarlierInput =
    "Output file is also the output of an earlier input";

// ---- Exceptions ----

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Which file a failed operation concerned.
enum class TFileSide { Input, Output };

class EInOutError : public Exception {
 public:
  // The message is InOutErrorMessage(errorCode). `systemError` is the errno
  // the code was made from, 0 for a refusal of the program's own.
  EInOutError(int errorCode, TFileSide side, int systemError = 0);
  // For a refusal that no code's message describes.
  EInOutError(int errorCode, std::string message, TFileSide side);

  int ErrorCode() const noexcept { return errorCode_; }
  TFileSide Side() const noexcept { return side_; }
  int SystemError() const noexcept { return systemError_; }

 private:
  int errorCode_;
  TFileSide side_;
  int systemError_ = 0;
};

// ---- Showing a failure ----

// `message` with one full stop appended: the text of an error box and of a
// failure on the command line.
std::string WithFullStop(std::string_view message);

// The message, and for a code without a text of its own that came from the
// system, the system's description of it: "I/O error 112 (No space left on
// device)". What the command line shows; the window's boxes keep Message().
std::string MessageWithSystemWords(const EInOutError& error);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ERRORS_H_
