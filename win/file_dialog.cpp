// SPDX-License-Identifier: MIT
#include "win/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel {
namespace {

// What the hook learns of one run of a dialog: whether the name the user
// confirmed had an extension of its own.
struct TDialogRun {
  bool typedExtension = true;
};

// Centres the dialog once it is laid out: across the screen, with a third of
// the free height above it and two thirds below. Notes, when a file is
// confirmed, whether the name typed had an extension.
UINT_PTR CALLBACK DialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
    return 0;
  }
  if (message != WM_NOTIFY) return 0;
  const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
  if (code == CDN_FILEOK) {
    auto* run = reinterpret_cast<TDialogRun*>(::GetWindowLongPtrW(child, GWLP_USERDATA));
    // The name as typed in the dialog's file name box.
    std::array<wchar_t, 260> typedName{};
    if (run != nullptr && ::SendMessageW(::GetParent(child), CDM_GETSPEC, typedName.size(),
                                         reinterpret_cast<LPARAM>(typedName.data())) > 0) {
      const std::wstring_view typed(typedName.data());
      const std::size_t dot = typed.find_last_of(L'.');
      const std::size_t separator = typed.find_last_of(L"\\/");
      run->typedExtension = dot != std::wstring_view::npos &&
                            (separator == std::wstring_view::npos || dot > separator);
    }
  }
  if (code == CDN_INITDONE) {
    const HWND dialog = ::GetParent(child);
    RECT frame;
    if (::GetWindowRect(dialog, &frame)) {
      const int width = frame.right - frame.left;
      const int height = frame.bottom - frame.top;
      const int left = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2);
      const int top = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - height) / 3);
      ::SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
  return 0;
}

}  // namespace

TFileDialog::TFileDialog(TKind kind, std::wstring filter, std::wstring defaultExt)
    : kind_(kind), filter_(std::move(filter)), defaultExt_(std::move(defaultExt)) {
  std::replace(filter_.begin(), filter_.end(), L'|', L'\0');
  filter_ += L'\0';  // the list ends with two NULs: this one and c_str()'s
}

bool TFileDialog::Execute(HWND owner) {
  std::array<wchar_t, 260> name{};
  // A name too long for the buffer is a failure of the dialog.
  if (FileName.size() >= name.size()) return false;
  std::copy(FileName.begin(), FileName.end(), name.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter_.size() > 1 ? filter_.c_str() : nullptr;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING | (readOnly_ ? OFN_READONLY : 0);
  dialog.lpfnHook = DialogHook;
  TDialogRun run;
  dialog.lCustData = reinterpret_cast<LPARAM>(&run);
  const BOOL chosen =
      kind_ == TKind::Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
  if (!chosen) return false;
  readOnly_ = (dialog.Flags & OFN_READONLY) != 0;
  FileName = name.data();
  // For a name typed without an extension the dialog appends the extension
  // of the file type chosen ("txt"), as today's comdlg32 does, not
  // DefaultExt: DefaultExt is put in its place.
  const std::size_t extension = dialog.nFileExtension;
  if (!run.typedExtension && !defaultExt_.empty() && extension > 0) {
    if (extension >= FileName.size()) {
      FileName += L'.';  // nothing appended: the offset is the name's end
    } else if (FileName[extension - 1] == L'.') {
      FileName.resize(extension);
    }
    if (FileName.back() == L'.') FileName += defaultExt_;
  }
  return true;
}

}  // namespace vantrel
