// SPDX-License-Identifier: MIT
#include "app/toolkit_free/message_guard.h"

namespace vantrel {

void ReportException(TExceptionReporter& reporter) noexcept {
  try {
    reporter.ReleaseInput();
    try {
      throw;
    } catch (const EAbort&) {
      // Ends the operation silently.
    } catch (const Exception& e) {
      reporter.ShowError(e);
    } catch (...) {
      reporter.ShowFatalError();
    }
  } catch (...) {
    // A box that cannot be shown leaves the program as it was.
  }
}

}  // namespace vantrel
