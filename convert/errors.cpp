#include "convert/errors.h"

#include <utility>

#include "convert/io_error_codes.h"

namespace vantrel {

Exception::Exception(std::string message) : message_(std::move(message)) {}

EAbort::EAbort() : Exception("Operation aborted") {}

EInOutError::EInOutError(int errorCode, TFileSide side)
    : Exception(InOutErrorMessage(errorCode)), errorCode_(errorCode), side_(side) {}

EInOutError::EInOutError(int errorCode, std::string message, TFileSide side)
    : Exception(std::move(message)), errorCode_(errorCode), side_(side) {}

std::string InOutErrorMessage(int errorCode) {
  if (const char* text = IoErrorText(errorCode)) return text;
  return "I/O error " + std::to_string(errorCode);
}

}  // namespace vantrel
