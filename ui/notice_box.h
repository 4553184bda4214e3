// SPDX-License-Identifier: MIT
// NoticeBox: the small modal box in which the main window reports what the
// user should know ("Must select input file", "Conversion Complete").
#ifndef VANTREL_UI_NOTICE_BOX_H_
#define VANTREL_UI_NOTICE_BOX_H_

#include "app/toolkit_free/window_presenter.h"

class QString;

namespace vantrel {

// Shows `text` in a TMessageBox (app/message_box.h) built anew for it and
// destroyed when it closes, with the caption and icon of `kind`: nkWarning
// "Warning" with the style's warning icon, nkInformation "Information" with
// its information icon. While it is open no other window of the application
// takes input; returns when it closes, after activating again the window that
// was active before. For tests and accessibility the box is named
// "noticeBox"; its parts are named as TMessageBox's.
void NoticeBox(const QString& text, TNoticeKind kind);

}  // namespace vantrel

#endif  // VANTREL_UI_NOTICE_BOX_H_
