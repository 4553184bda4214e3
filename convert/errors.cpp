#include "convert/errors.h"

#include <algorithm>
#include <utility>

namespace vantrel {

std::string InOutErrorMessage(int errorCode) {
  const auto* info =
      std::find_if(kErrorCodes.begin(), kErrorCodes.end(),
                   [errorCode](const TErrorCodeInfo& i) { return i.code == errorCode; });
  if (info != kErrorCodes.end() && info->text) return info->text;
  return "I/O error " + std::to_string(errorCode);
}

Exception::Exception(std::string message) : message_(std::move(message)) {}

EInOutError::EInOutError(int errorCode, TFileSide side, int systemError)
    : Exception(InOutErrorMessage(errorCode)),
      errorCode_(errorCode),
      side_(side),
      systemError_(systemError) {}

EInOutError::EInOutError(int errorCode, std::string message, TFileSide side)
    : Exception(std::move(message)), errorCode_(errorCode), side_(side) {}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  text += '.';
  return text;
}

}  // namespace vantrel
