// SPDX-License-Identifier: MIT
#include "win/file_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

// Centres the dialog once it is laid out: across the screen, with a third of
// the free height above it and two thirds below.
UINT_PTR CALLBACK PlaceDialog(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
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
  dialog.lpfnHook = PlaceDialog;
  const BOOL chosen =
      kind_ == TKind::Open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
  if (!chosen) return false;
  readOnly_ = (dialog.Flags & OFN_READONLY) != 0;
  FileName = name.data();
  return true;
}

}  // namespace vantrel
