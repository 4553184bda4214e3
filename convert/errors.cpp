// SPDX-License-Identifier: MIT
#include "convert/errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "convert/io/system_calls.h"

namespace vantrel {
namespace {

// The code's text of its own, or nullptr.
const char* OwnText(int errorCode) noexcept {
  const auto* info =
      std::find_if(kErrorCodes.begin(), kErrorCodes.end(),
                   [errorCode](const TErrorCodeInfo& i) { return i.code == errorCode; });
  // Null means either a code missing from the table or one listed without a text, such as 112;
  // both callers treat the two alike.
  return info != kErrorCodes.end() ? info->text : nullptr;
}

}  // namespace

std::string InOutErrorMessage(int errorCode) {
  if (const char* text = OwnText(errorCode)) return text;
  return "I/O error " + std::to_string(errorCode);
}

Exception::Exception(std::string message) : message_(std::move(message)) {}

// The message is settled here from the code alone; the errno is only stored, and its words are
// added when MessageWithSystemWords is called.
EInOutError::EInOutError(int errorCode, TFileSide side, int systemError)
    : Exception(InOutErrorMessage(errorCode)),
      errorCode_(errorCode),
      side_(side),
      systemError_(systemError) {}

// systemError_ keeps its default of 0, so MessageWithSystemWords returns the given message
// unchanged.
EInOutError::EInOutError(int errorCode, std::string message, TFileSide side)
    : Exception(std::move(message)), errorCode_(errorCode), side_(side) {}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  text += '.';
  return text;
}

std::string MessageWithSystemWords(const EInOutError& error) {
  std::string text = error.Message();
  // Both tests are needed: errno 0 has nothing to describe, and code 2 already reads "File not
  // found" whatever its errno.
  if (error.SystemError() != 0 && OwnText(error.ErrorCode()) == nullptr) {
    text += " (";
    text += SystemErrorText(error.SystemError());
    text += ')';
  }
  return text;
}

}  // namespace vantrel
