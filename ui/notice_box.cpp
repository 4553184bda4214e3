// SPDX-License-Identifier: MIT
#include "ui/notice_box.h"

#include <QString>

#include "app/message_box.h"
#include "app/modal.h"

namespace vantrel {

// Builds a box for the form that ActiveOrMainForm gives and runs it modally; a kind other than
// nkWarning shows as information.
void NoticeBox(const QString& text, TNoticeKind kind) {
  TMessageBox box(ActiveOrMainForm(),
                  kind == nkWarning ? QStringLiteral("Warning") : QStringLiteral("Information"),
                  text, kind == nkWarning ? TBoxIcon::Warning : TBoxIcon::Information);
  box.setObjectName(QStringLiteral("noticeBox"));
  ExecModal(box);
}

}  // namespace vantrel
