// The exceptions of the program and the messages of failed file operations.
//
// Exception is the base of every exception the program raises and carries the
// message that the error box shows (the box appends a full stop). EInOutError
// adds the error code of a failed file operation, in Windows numbering (see
// io_error_codes.h); its message is chosen from the code by InOutErrorMessage
// unless a more telling one is given. EAbort ends an operation silently: it is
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

class EInOutError : public Exception {
 public:
  // The message is InOutErrorMessage(errorCode).
  explicit EInOutError(int errorCode);
  // For a refusal that no code's message describes.
  EInOutError(int errorCode, std::string message);

  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 106 "Invalid numeric input"; every other code "I/O error <code>".
std::string InOutErrorMessage(int errorCode);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ERRORS_H_
