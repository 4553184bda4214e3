// SPDX-License-Identifier: MIT
// The control identifiers of the main window on Windows (GetDlgItem), which
// the window's driver under wine looks the controls up by too. None is IDOK
// or IDCANCEL, which Enter and Escape send and the window ignores.
#ifndef VANTREL_WIN_CONTROL_IDS_H_
#define VANTREL_WIN_CONTROL_IDS_H_

namespace vantrel {

enum TControlId : int {
  idLabel1 = 100,
  idLabel2 = 101,
  idTxtDirective = 102,
  idGoButton = 103,
  idRadioDataType = 104,
  idRadioItem0 = 105,
  idRadioItem1 = 106,
  idLabel3 = 107,
};

}  // namespace vantrel

#endif  // VANTREL_WIN_CONTROL_IDS_H_
