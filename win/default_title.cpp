// SPDX-License-Identifier: MIT
#include "win/default_title.h"

#include <windows.h>

namespace vantrel {

// Derives a short title from a path and asks the system for the running executable's path; neither
// function keeps state.
std::wstring DefaultTitle(std::wstring_view executablePath) {
  const std::size_t separator = executablePath.find_last_of(L"\\/");
  std::wstring_view name =
      separator == std::wstring_view::npos ? executablePath : executablePath.substr(separator + 1);
  name = name.substr(0, name.find(L'.'));
  std::wstring title(name);
  if (title.size() > 1) ::CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
  return title;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A count equal to the buffer size means the path was cut, so 260 from the first buffer of 260
    // leads to another try with 520.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Cut short: the name is longer than the buffer.
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace vantrel
