// SPDX-License-Identifier: MIT
// The file dialog components of the main window, TOpenDialog and TSaveDialog:
// configured once, and run by Execute() over Qt's own (non-native) file
// dialog, so that they behave alike on every desktop.
#ifndef VANTREL_UI_DIALOGS_H_
#define VANTREL_UI_DIALOGS_H_

#include <QObject>
#include <QString>

namespace vantrel {

class TCommonFileDialog : public QObject {
  Q_OBJECT

 public:
  // File types as "Description|pattern" pairs joined by "|" (a pattern may
  // list several, separated by ";"); the first type is selected at opening;
  // an empty Filter lists every file.
  QString Filter;
  // Appended after a dot to a confirmed name that holds no dot.
  QString DefaultExt;
  // Proposed at opening: the dialog opens in its folder, with the file name
  // in the name field; where that folder cannot be shown (missing, or its
  // name as Qt decodes it names nothing), in the nearest folder above it that
  // can, with the rest of the path in the name field, so that confirming
  // keeps it all. A name without a folder opens the current folder. After a
  // confirmation it is the chosen file's absolute path.
  QString FileName;

  // Shows the dialog modally (every window of the application takes no input
  // meanwhile, and the window active before is activated again after it), its
  // frame centred across the screen with a third of the free height above it
  // and within the screen's available area (app/placement.h). Returns true
  // when the user confirmed a file, false otherwise (cancel, close); on false
  // FileName keeps its earlier value. One file only; the name need not exist,
  // nor its folder; an existing file is chosen without asking. The "Open as
  // read-only" check box shows the state it had when a file was last
  // confirmed in the same component, and has no other effect.
  bool Execute();

 protected:
  enum class TKind { Open, Save };
  TCommonFileDialog(TKind kind, QObject* owner);

 private:
  TKind kind_;
  bool readOnlyChecked_ = false;
};

class TOpenDialog : public TCommonFileDialog {
  Q_OBJECT

 public:
  explicit TOpenDialog(QObject* owner = nullptr) : TCommonFileDialog(TKind::Open, owner) {}
};

class TSaveDialog : public TCommonFileDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(QObject* owner = nullptr) : TCommonFileDialog(TKind::Save, owner) {}
};

}  // namespace vantrel

#endif  // VANTREL_UI_DIALOGS_H_
