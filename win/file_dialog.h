// SPDX-License-Identifier: MIT
// The open and save dialogs of the main window, on comdlg32.
//
// TFileDialog(kind, filter, defaultExt): Filter is description and pattern in
// turn, split at "|" ("Hex Files|*.hex"); its first entry is selected when
// the dialog opens. FileName starts empty.
//
// Execute(owner) runs GetOpenFileNameW or GetSaveFileNameW, owned by `owner`
// (which is disabled while it is open), with FileName in its name field (a
// buffer of 260 characters, the terminator included), no title and no initial
// folder of its own, so that it opens in FileName's folder when it has one;
// DefaultExt appended to a name typed without an extension (in place of the
// chosen file type's extension, which comdlg32 appends today); one file
// only; no check that the file or its folder exists and no prompt before an
// existing file is replaced; the read-only check box shown, with the state it
// had when a file was last confirmed in this dialog. The dialog is centred
// across the screen, a third of the free height above it. True when the user
// confirmed a file, FileName then holding its full path; false after a
// cancel, a close or a failure of the dialog, FileName keeping its value.
#ifndef VANTREL_WIN_FILE_DIALOG_H_
#define VANTREL_WIN_FILE_DIALOG_H_

#include <windows.h>

#include <string>

namespace vantrel {

class TFileDialog {
 public:
  enum class TKind { Open, Save };

  TFileDialog(TKind kind, std::wstring filter, std::wstring defaultExt);

  bool Execute(HWND owner);

  std::wstring FileName;

 private:
  TKind kind_;
  std::wstring filter_;  // NUL-separated, as OPENFILENAMEW takes it
  std::wstring defaultExt_;
  bool readOnly_ = false;
};

}  // namespace vantrel

#endif  // VANTREL_WIN_FILE_DIALOG_H_
