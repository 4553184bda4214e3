// SPDX-License-Identifier: MIT
// The application title, from the running executable's path, and that path.
#ifndef VANTREL_APP_DEFAULT_TITLE_H_
#define VANTREL_APP_DEFAULT_TITLE_H_

#include <QString>

namespace vantrel {

// The part of `executablePath` after the last "/" (the file name), cut at its
// first full stop (everything from the first "." on goes, not only the last
// extension), every character after the first lower-cased; the first keeps
// its case: TOOL.EXE gives Tool, Hex.Tool.exe gives Hex, vantrel gives
// vantrel. Control characters in it are shown escaped (visible_name.h): the
// title is the caption of ErrorBox and the label of the program on the
// desktop.
QString DefaultTitle(const QString& executablePath);

// The running executable's full path: Qt's applicationFilePath() once a
// QCoreApplication exists, and before that the target of /proc/self/exe,
// decoded from the file system's bytes; empty if it cannot be read.
QString ExecutablePath();

}  // namespace vantrel

#endif  // VANTREL_APP_DEFAULT_TITLE_H_
