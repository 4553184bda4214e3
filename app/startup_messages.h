// SPDX-License-Identifier: MIT
// Qt's messages while the application object starts, when a missing display
// is the one failure that matters.
#ifndef VANTREL_APP_STARTUP_MESSAGES_H_
#define VANTREL_APP_STARTUP_MESSAGES_H_

namespace vantrel {

// Installs a message handler that keeps every message Qt sends. A fatal
// message in between means that no display could be opened: the program
// prints one line to standard error and exits at once with status 1:
//   <name>: no display could be opened (<reason>); set DISPLAY or QT_QPA_PLATFORM
// <name> is argv0's part after its last "/", as given; <reason> is the first
// message kept, or the first line of the fatal one when none was. argv0 must
// stay valid until the release.
void HoldStartupMessages(const char* argv0);

// Puts back the handler that was installed before and hands it the kept
// messages, in order.
void ReleaseStartupMessages();

}  // namespace vantrel

#endif  // VANTREL_APP_STARTUP_MESSAGES_H_
