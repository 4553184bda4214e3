// The exceptions of the program and the messages of failed file operations.
//
// Exception is the base of every exception the program raises and carries the
// message that the error box shows (the box appends a full stop). EInOutError
// adds the error code of a failed file operation, in Windows numbering (see
// io_error_codes.h), and which file it concerned; its message is chosen from
// the code by InOutErrorMessage unless a more telling one is given. EAbort ends an operation silently: it is
// never shown.
#ifndef VANTREL_CONVERT_ERRORS_H_
#define VANTREL_CONVERT_ERRORS_H_

#include <exception>
#include <string>

namespace vantrel {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class EAbort : public Exception {
 public:
  EAbort();
};

// Which file a failed operation concerned, where the raiser knows.
enum class TFileSide { Unknown, Input, Output };

class EInOutError : public Exception {
 public:
  // The message is InOutErrorMessage(errorCode).
  explicit EInOutError(int errorCode, TFileSide side = TFileSide::Unknown);
  // For a refusal that no code's message describes.
  EInOutError(int errorCode, std::string message, TFileSide side = TFileSide::Unknown);

  int ErrorCode() const noexcept { return errorCode_; }
  TFileSide Side() const noexcept { return side_; }

 private:
  int errorCode_;
  TFileSide side_;
};

// The code's own text from io_error_codes.h ("File not found" for 2), or
// "I/O error <code>" for a code without one.
std::string InOutErrorMessage(int errorCode);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ERRORS_H_
