// NoticeBox: the small modal box in which the main window reports what the
// user should know ("Must select input file", "Conversion Complete").
//
// The box is built anew for each message and destroyed when it closes. Its
// caption and icon come from the kind: nkWarning "Warning" with the style's
// warning icon, nkInformation "Information" with its information icon. The
// text stands right of the icon, left-aligned, as plain text wrapped at word
// boundaries within half the width of the screen; one "OK" button, centred
// below, has the focus and is the default and the cancel button, so Enter,
// Escape, a click on it and the close box all close the box. The frame is a
// fixed dialog frame with a close box only; the box sizes itself to its text,
// stands centred on the screen and plays no sound. While it is open no other
// window of the application takes input; NoticeBox returns when it closes,
// after activating again the window that was active before.
//
// For tests and accessibility its parts carry object names: "noticeBox" (the
// box), "icon", "message" and "okButton".
#ifndef VANTREL_UI_NOTICE_BOX_H_
#define VANTREL_UI_NOTICE_BOX_H_

class QString;

namespace vantrel {

enum TNoticeKind { nkWarning, nkInformation };

void NoticeBox(const QString& text, TNoticeKind kind);

}  // namespace vantrel

#endif  // VANTREL_UI_NOTICE_BOX_H_
