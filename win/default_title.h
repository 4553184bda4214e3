// SPDX-License-Identifier: MIT
// The application title on Windows, from the running executable's path.
//
// DefaultTitle(path) keeps the part after the last "\" or "/" (the file
// name), cuts it at its first full stop (everything from the first "." on
// goes, not only the last extension) and lower-cases every character after the
// first with CharLowerBuffW, the first keeping its case: TOOL.EXE gives Tool,
// Hex.Tool.exe gives Hex, vantrel.exe gives vantrel.
//
// ExecutablePath() is the running executable's full path as the system gives
// it (GetModuleFileNameW), of any length; empty if it cannot be read.
#ifndef VANTREL_WIN_DEFAULT_TITLE_H_
#define VANTREL_WIN_DEFAULT_TITLE_H_

#include <string>
#include <string_view>

namespace vantrel {

std::wstring DefaultTitle(std::wstring_view executablePath);
std::wstring ExecutablePath();

}  // namespace vantrel

#endif  // VANTREL_WIN_DEFAULT_TITLE_H_
