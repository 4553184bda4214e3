// SPDX-License-Identifier: MIT
// The message guard of the program's Qt windows: the toolkit-free guard
// (toolkit_free/message_guard.h), whose reports the boxes show. Qt's own
// frames are built without exception support, so every slot and event
// function of the program runs its code through MessageGuard.
#ifndef VANTREL_APP_MESSAGE_GUARD_H_
#define VANTREL_APP_MESSAGE_GUARD_H_

#include <utility>

#include "app/toolkit_free/message_guard.h"

namespace vantrel {

// Reports on Qt: releases any mouse or keyboard grab and closes an open
// pop-up menu; shows an Exception in ErrorBox, anything else in FatalErrorBox
// (error_boxes.h). The program goes on afterwards.
TExceptionReporter& BoxReporter() noexcept;

// MessageGuard with BoxReporter.
template <typename Body>
void MessageGuard(Body&& body) noexcept {
  MessageGuard(BoxReporter(), std::forward<Body>(body));
}

}  // namespace vantrel

#endif  // VANTREL_APP_MESSAGE_GUARD_H_
